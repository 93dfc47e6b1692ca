// SPDX-License-Identifier: MIT
// The program's Worker scripts (console/web/web_lib.js, worker_pre.js) in
// node, through their imports as the program calls them (worker_env.js):
// the count files' writes gathered or not, sized ahead or not, the rhythm
// of the bytes told to the page on a clock of the test's own, whether a
// file is whole, the names refused, the files left open at the end; the
// page's keys, pastes and the waits for them. Exits 0 when every check
// passed, 1 on a failure.
'use strict';

const fs = require('fs');
const path = require('path');
const { worker, checkLibrary, checkScript } = require('./worker_env');

const MiB = 1 << 20;
const CHROMIUM = 'Mozilla/5.0 (X11; Linux x86_64) Chrome/120.0.0.0 Safari/537.36';
const FIREFOX = 'Mozilla/5.0 (X11; Linux x86_64; rv:115.0) Gecko/20100101 Firefox/115.0';

function equal(got, want, what) {
  const g = JSON.stringify(got);
  const w = JSON.stringify(want);
  if (g !== w) throw new Error(what + ': got ' + g + ', expected ' + w);
}

// `n` bytes of a pattern that tells every offset of a stream apart.
function bytes(from, n) {
  const b = new Uint8Array(n);
  for (let i = 0; i < n; ++i) b[i] = ((from + i) * 7 + ((from + i) >> 8)) & 0xff;
  return b;
}

// Opens `name` in worker w; its number.
async function open(w, name) {
  const id = await w.call('web_file_open', w.str(name));
  if (!id) throw new Error('not opened: ' + name);
  return id;
}

// Writes batches (each a list of piece sizes) of the pattern; the results
// of web_file_write.
function writeBatches(w, id, batches, from = 0) {
  const results = [];
  let at = from;
  for (const sizes of batches) {
    const pieces = sizes.map((n) => {
      const b = bytes(at, n);
      at += n;
      return b;
    });
    const total = sizes.reduce((a, b) => a + b, 0);
    results.push(w.call('web_file_write', id, w.pieces(pieces), pieces.length, total));
  }
  return results;
}

function sameBytes(got, from, n, what) {
  const want = bytes(from, n);
  if (got.length !== n) throw new Error(what + ': ' + got.length + ' bytes, expected ' + n);
  for (let i = 0; i < n; ++i)
    if (got[i] !== want[i]) throw new Error(what + ': byte ' + i + ' is ' + got[i] + ', expected ' + want[i]);
}

const closedOf = (w) => w.messages('file-closed').map((m) => [m.name, m.bytes, m.complete]);

const ROOT = path.resolve(__dirname, '..', '..');

// The bit web_next_event sets beside the modifier bits, as web_keys.h
// writes it (web_keys::event_queued).
const QUEUED = (() => {
  const h = fs.readFileSync(path.join(ROOT, 'console', 'web', 'web_keys.h'), 'utf8');
  const m = /constexpr int event_queued = 1 << (\d+);/.exec(h);
  if (!m) throw new Error('web_keys.h: no event_queued');
  return 1 << Number(m[1]);
})();

const list = [
  [
    'the scripts as emscripten takes them: the library written out whole, no destructuring declarations',
    async () => {
      checkLibrary(path.join(ROOT, 'console', 'web', 'web_lib.js'));
      for (const f of ['console/web/web_lib.js', 'console/web/worker_pre.js', 'bench/web/bench_pre.js'])
        checkScript(path.join(ROOT, f));
    },
  ],
  [
    'the engine chooses: Firefox sizes ahead and gathers 4 MiB, Chromium neither',
    async () => {
      for (const [ua, sized, gather] of [
        [FIREFOX, true, 4 * MiB],
        [CHROMIUM, false, 0],
      ]) {
        const w = worker({ userAgent: ua });
        equal([w.CountFiles.sizeAhead, w.CountFiles.gather], [sized, gather], ua);
      }
    },
  ],

  [
    'writes: the file holds every byte in order, in the writes each way of gathering makes',
    async () => {
      // [what, gather, announced size, batches of pieces, the writes each
      // batch makes: [at, bytes]]
      const cases = [
        [
          'no gathering: a batch of pieces is one write',
          0,
          3 * MiB,
          [[MiB - 10, 10], [MiB], [MiB / 2, MiB / 2]],
          [[[0, MiB]], [[MiB, MiB]], [[2 * MiB, MiB]]],
        ],
        [
          'gathered: batches go out as one write when the buffer is full, the rest at the last byte',
          2 * MiB,
          5 * MiB,
          [[MiB / 2, MiB / 2], [MiB], [100, MiB - 100], [MiB], [MiB]],
          [[], [[0, 2 * MiB]], [], [[2 * MiB, 2 * MiB]], [[4 * MiB, MiB]]],
        ],
        [
          'gathered: one whole piece as large as the buffer written from where it is',
          2 * MiB,
          6 * MiB,
          [[2 * MiB], [MiB], [MiB], [2 * MiB]],
          [[[0, 2 * MiB]], [], [[2 * MiB, 2 * MiB]], [[4 * MiB, 2 * MiB]]],
        ],
        [
          'gathered: a batch that does not fit sends what is gathered first',
          2 * MiB,
          4 * MiB,
          [[MiB], [MiB / 2, MiB + MiB / 2], [MiB]],
          [
            [],
            [
              [0, MiB],
              [MiB, 2 * MiB],
            ],
            [[3 * MiB, MiB]],
          ],
        ],
      ];
      for (const [what, gather, size, batches, writes] of cases) {
        const w = worker();
        w.CountFiles.gather = gather;
        const id = await open(w, 'a.txt');
        w.call('web_file_reserve', id, 0, size);
        const h = w.handles['a.txt'];
        const got = [];
        let from = 0;
        for (const batch of batches) {
          const seen = h.calls.length;
          equal(writeBatches(w, id, [batch], from), [1], what + ": the write's result");
          from += batch.reduce((a, b) => a + b, 0);
          got.push(
            h.calls
              .slice(seen)
              .filter((c) => c[0] === 'write')
              .map((c) => [c[1], c[2]]),
          );
        }
        equal(got, writes, what + ': the writes');
        equal(w.call('web_file_close', id), 1, what + ': the close');
        sameBytes(h.bytes, 0, size, what);
        equal(closedOf(w), [['a.txt', size, true]], what + ': file-closed');
        equal(h.closed, true, what + ': the handle closed');
      }
    },
  ],

  [
    'the bytes written told a few times a second on the clock given, and at the last byte',
    async () => {
      const w = worker();
      const id = await open(w, 'a.txt');
      w.call('web_file_reserve', id, 0, 8 * 1000);
      // The clock at each batch of 1000 bytes: told when 250 ms have passed
      // since the last time told (from 0), and at the last byte.
      const at = [100, 249, 250, 400, 499, 500, 501, 600];
      for (let i = 0; i < at.length; ++i) {
        w.clock = at[i];
        writeBatches(w, id, [[1000]], i * 1000);
      }
      equal(
        w.messages('file-progress').map((m) => m.bytes),
        [3000, 6000, 8000],
        'the bytes told',
      );
    },
  ],

  [
    'whether a file is whole: decided at the close and at the end alike',
    async () => {
      // [what, announced, bytes written, how it ends, complete]
      const quota = (w) => (w.handles['a.txt'].room = 1500);
      const gathered = (w) => (w.CountFiles.gather = 4 * MiB);
      const cases = [
        ['every byte announced, closed', 2000, 2000, 'close', true],
        ['short of the size announced, closed', 2000, 1000, 'close', false],
        ['no size announced, closed', null, 2000, 'close', false],
        ['the flush failed', 2000, 2000, 'close', false, (w) => (w.handles['a.txt'].fail.flush = new Error('gone'))],
        ['the close failed', 2000, 2000, 'close', false, (w) => (w.handles['a.txt'].fail.close = new Error('gone'))],
        ['a write failed for want of room', 2000, 2000, 'close', false, quota],
        ['every byte announced, the program ended first', 2000, 2000, 'exit', true],
        ['every byte gathered, not written yet, the program ended', 4000, 2000, 'exit', false, gathered],
        ['every byte announced and gathered, the program ended', 2000, 2000, 'exit', true, gathered],
        ['short, the program ended first (an interrupt)', 2000, 1000, 'exit', false],
        ['no size announced, the program ended first', null, 2000, 'exit', false],
        ['short, the program aborted', 2000, 1000, 'abort', false],
      ];
      for (const [what, announced, written, end, complete, plant] of cases) {
        const w = worker();
        const id = await open(w, 'a.txt');
        if (announced !== null) w.call('web_file_reserve', id, 0, announced);
        if (plant) plant(w);
        writeBatches(w, id, [[written / 2], [written / 2]]);
        if (end === 'close') w.call('web_file_close', id);
        else if (end === 'exit') w.Module.onExit(0);
        else w.Module.onAbort('boom');
        const closed = w.messages('file-closed');
        equal(
          closed.map((m) => m.complete),
          [complete],
          what,
        );
        // Every byte handed over is in the file (but those past the room).
        const kept = plant === quota ? 1500 : written;
        equal(
          closed.map((m) => m.bytes),
          [kept],
          what + ': the bytes written',
        );
        sameBytes(w.handles['a.txt'].bytes, 0, kept, what);
        if (end !== 'close') equal(w.handles['a.txt'].closed, true, what + ': the handle closed at the end');
        const failed = w.messages('file-error').length > 0;
        if (complete && failed) throw new Error(what + ': whole, yet the page was told of an error');
      }
    },
  ],

  [
    'sized ahead: the whole size at once, cut back to the bytes written wherever the writing stops',
    async () => {
      // [what, how it stops, the file's size after]
      const cases = [
        ['closed early', (w, id) => w.call('web_file_close', id), 3000],
        ['released after a failed write', (w, id) => w.call('web_file_release', id), 3000],
        ['the program ended', (w) => w.Module.onExit(130), 3000],
      ];
      for (const [what, stop, size] of cases) {
        const w = worker({ userAgent: FIREFOX });
        w.CountFiles.gather = 0;
        const id = await open(w, 'a.txt');
        equal(w.call('web_file_reserve', id, 0, 10000), 1, what + ': sized');
        equal(w.handles['a.txt'].bytes.length, 10000, what + ': the size given');
        equal(
          w.messages('file-progress').map((m) => m.bytes),
          [0],
          what + ': the page told that none is written',
        );
        writeBatches(w, id, [[1000], [2000]]);
        stop(w, id);
        sameBytes(w.handles['a.txt'].bytes, 0, size, what);
      }
      // No room for the whole size: not sized, logged, no error for the page.
      const w = worker({ userAgent: FIREFOX, room: 5000 });
      const id = await open(w, 'a.txt');
      equal(w.call('web_file_reserve', id, 0, 10000), 0, 'no room: not sized');
      equal([w.messages('file-error').length, w.messages('err').length], [0, 1], 'no room: the messages');
      // The size announced twice (a second stream of the same file): sized once.
      const w2 = worker({ userAgent: FIREFOX });
      const id2 = await open(w2, 'a.txt');
      w2.call('web_file_reserve', id2, 0, 10000);
      equal(w2.call('web_file_reserve', id2, 0, 20000), 0, 'sized once');
    },
  ],

  [
    'names: a file of the directory itself or none; the page told why',
    async () => {
      for (const name of ['', '.', '..', 'a/b', 'a\\b', '/a']) {
        const w = worker();
        equal(await w.call('web_file_open', w.str(name)), 0, JSON.stringify(name));
        equal(
          w.messages('file-error', 'file-open').map((m) => [m.t, m.name, m.op]),
          [['file-error', name, 'open']],
          JSON.stringify(name) + ': the messages',
        );
      }
      for (const name of ['a.txt', ' a ', 'файл', '..a', 'a.']) {
        const w = worker();
        equal((await w.call('web_file_open', w.str(name))) > 0, true, JSON.stringify(name));
        equal(
          w.messages('file-open').map((m) => m.name),
          [name],
          JSON.stringify(name) + ': file-open',
        );
      }
      const w = worker({ inUse: ['busy.txt'] });
      equal(await w.call('web_file_open', w.str('busy.txt')), 0, 'a file open in another tab');
      equal(
        w.messages('file-error').map((m) => m.error),
        ['NoModificationAllowedError: the file is open elsewhere'],
        'a file open in another tab: why',
      );
    },
  ],

  [
    "the page's keys: queued in order with their modifier bits, pastes typed up to their first line end",
    async () => {
      // [what, the messages, the events queued as key/code/mods]
      const cases = [
        [
          'keys',
          [
            { t: 'key', key: 'a', code: 'KeyA', mods: 0 },
            { t: 'key', key: 'F1', code: 'F1', mods: 3 },
          ],
          [
            ['a', 'KeyA', QUEUED],
            ['F1', 'F1', QUEUED | 3],
          ],
        ],
        [
          'a paste up to its line end',
          [{ t: 'paste', text: 'ab\r\ncd' }],
          [
            ['a', '', QUEUED],
            ['b', '', QUEUED],
          ],
        ],
        [
          'a paste with a Tab and control characters',
          [{ t: 'paste', text: 'a\tb\x01\x7fж\ncd' }],
          [
            ['a', '', QUEUED],
            ['Tab', '', QUEUED],
            ['b', '', QUEUED],
            ['ж', '', QUEUED],
          ],
        ],
        ['a paste that starts with its line end', [{ t: 'paste', text: '\nab' }], []],
        [
          'other kinds ignored',
          [
            { t: 'size-ahead', on: true },
            { t: 'limit', name: 'x', bytes: 1 },
          ],
          [],
        ],
      ];
      for (const [what, messages, want] of cases) {
        const w = worker();
        for (const m of messages) w.fromPage(m);
        const got = [];
        const key = w.put(new Uint8Array(64));
        const code = w.put(new Uint8Array(64));
        for (let mods; (mods = w.call('web_next_event', key, 64, code, 64));)
          got.push([w.UTF8ToString(key), w.UTF8ToString(code), mods]);
        equal(got, want, what);
      }
      const w = worker();
      w.fromPage({ t: 'paste', text: 'abc' });
      w.call('web_drop_events');
      equal(w.call('web_next_event', w.put(new Uint8Array(8)), 8, w.put(new Uint8Array(8)), 8), 0, 'dropped');
    },
  ],

  [
    "the waits: at once with keys queued, woken by a key, by the time given, or after the page's messages",
    async () => {
      const w = worker();
      w.fromPage({ t: 'key', key: 'a', code: 'KeyA', mods: 0 });
      equal(w.call('web_wait_event', -1), 1, 'a key queued: at once');
      w.call('web_drop_events');
      // No limit: woken by the next key, no timer.
      const p = w.call('web_wait_event', -1);
      w.fromPage({ t: 'key', key: 'b', code: 'KeyB', mods: 0 });
      equal([await p, w.timers.length], [1, 0], 'woken by a key');
      w.call('web_drop_events');
      // A time: its timer wakes it with none queued; a key first clears it.
      const q = w.call('web_wait_event', 500);
      equal(
        w.timers.map((t) => t.ms),
        [500],
        'the timer',
      );
      w.timers[0].fn();
      equal(await q, 0, 'woken by the time');
      const r = w.call('web_wait_event', 500);
      w.fromPage({ t: 'key', key: 'c', code: 'KeyC', mods: 0 });
      equal([await r, w.timers[1].cleared], [1, true], 'a key before the time');
      w.call('web_drop_events');
      // 0: back once the messages already queued for the Worker are taken.
      const s = w.call('web_wait_event', 0);
      equal(typeof s.then, 'function', 'a wait of 0 yields');
      equal(await s, 0, 'back after the yield');
    },
  ],

  [
    "the end told once the files are closed; the exit's ExitStatus not shown as an error",
    async () => {
      const w = worker();
      const id = await open(w, 'a.txt');
      w.call('web_file_reserve', id, 0, 100);
      w.call('web_interrupted');
      w.Module.onExit(130);
      equal(
        w.posted
          .filter((m) => m.t !== 'err')
          .map((m) => m.t)
          .slice(-2),
        ['file-closed', 'end'],
        'the order',
      );
      equal(
        w.messages('end').map((m) => [m.status, m.interrupted]),
        [[130, true]],
        'the end',
      );
      const w2 = worker();
      w2.Module.onAbort('RuntimeError: unreachable');
      equal(
        w2.messages('end'),
        [{ t: 'end', status: null, interrupted: false, error: 'RuntimeError: unreachable' }],
        'an abort',
      );
      // [what, the event, whether it is the normal end]
      const cases = [
        ['error', { message: 'Uncaught ExitStatus: Program terminated with exit(0)' }, true],
        ['error', { message: 'Uncaught RuntimeError: unreachable' }, false],
        ['unhandledrejection', { reason: { name: 'ExitStatus', status: 0 } }, true],
        ['unhandledrejection', { reason: new TypeError('ExitStatus') }, false],
      ];
      for (const [kind, e, normal] of cases) {
        let prevented = false;
        w.fire(kind, Object.assign({ preventDefault: () => (prevented = true) }, e));
        equal(prevented, normal, kind + ' ' + JSON.stringify(e));
      }
    },
  ],

  [
    'a page of the console posted whole, with its cursor',
    async () => {
      const w = worker();
      const page = bytes(0, 4000);
      w.call('web_present', w.put(page), page.length, 79, 24, 1);
      const [m] = w.messages('page');
      equal([m.page.length, m.x, m.y, m.visible], [4000, 79, 24, true], 'the message');
      sameBytes(m.page, 0, 4000, 'the page');
    },
  ],
];

// The shipped site (make web), when it is built: its Worker holds none of
// the benchmark's messages or code.
const SITE = process.env.GUB_WEB_SITE || path.join(ROOT, 'build-web', 'site');
if (fs.existsSync(path.join(SITE, 'gub.js')))
  list.push([
    "the site's Worker: none of the benchmark's",
    async () => {
      const gub = fs.readFileSync(path.join(SITE, 'gub.js'), 'utf8');
      const bench = fs.readFileSync(path.join(ROOT, 'bench', 'web', 'bench_protocol.js'), 'utf8');
      const kinds = [...bench.matchAll(/^\s+\w+: '([\w-]+)',$/gm)].map((m) => m[1]);
      // Those the program's own messages do not share.
      const own = fs.readFileSync(path.join(ROOT, 'console', 'web', 'site', 'protocol.js'), 'utf8');
      const only = kinds.filter((k) => !own.includes("'" + k + "'"));
      if (only.length < 3) throw new Error("the bench's kinds not found: " + kinds);
      for (const k of only)
        if (gub.includes('"' + k + '"') || gub.includes("'" + k + "'")) throw new Error(k + ' in gub.js');
      for (const name of ['ToBench', 'ToBenchWorker', 'benchLimit'])
        if (gub.includes(name)) throw new Error(name + ' in gub.js');
      for (const f of fs.readdirSync(SITE)) if (/bench/.test(f)) throw new Error(f + ' in the site');
    },
  ]);

(async () => {
  let failures = 0;
  for (const [name, fn] of list) {
    try {
      await fn();
      console.log('ok   ' + name);
    } catch (e) {
      ++failures;
      console.log('FAIL ' + name + ': ' + (e && e.stack ? e.stack : e));
    }
  }
  console.log(list.length - failures + ' passed, ' + failures + ' failed');
  process.exit(failures ? 1 : 0);
})();
