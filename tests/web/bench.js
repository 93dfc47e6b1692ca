// SPDX-License-Identifier: MIT
// The count file writer in a browser against that browser's own limit, and
// the native writer, N = 32767 (1,652,109,896 bytes): make bench-web.
//
// In headless Chromium and Firefox ESR, each with a persistent profile: the
// program's writer is the dialogue run through the page, timed in its Worker
// from its first write to the end of its close, with the file given its
// whole size before the first write and grown write by write (the Worker
// does one of them in each engine: as shipped), once as shipped but with
// its looks for keys between batches answered at once instead of yielding
// to the Worker's messages (the yields' cost), and once as shipped but
// with its batches gathered into writes of 4 MiB where it ships writing
// each batch, or the other way round. The limit is a ready
// 1 MiB buffer written in a loop to the origin-private file system from the
// same Worker, timed the same way. The native writer is
// build/bench/count_bench --writer-once in the build folder. Each round runs
// them in a rotating order, each into a fresh file; a warm profile runs all
// rounds in one browser after a round that only warms up, a fresh profile
// starts a browser on a new profile for each run. Prints min and median and
// the writers' ratios to the limit (target for the writer as shipped: at
// most 1.1 on both).
//   node tests/web/bench.js [BUILD] [chromium|firefox ...]
// Then, once in each engine, how live the page stays during the shipped
// writer's count: the longest gap between animation frames (target at most
// 100 ms) and the bar's block counts seen on the way (target: at least 12
// steps from empty, 30 blocks or more before the menu).
// GUB_BENCH_ROUNDS=N: N rounds; GUB_BENCH_ONLY=sized,grown,...: only those
// contenders and the limit.
'use strict';

const childProcess = require('child_process');
const fs = require('fs');
const path = require('path');
const zlib = require('zlib');
const h = require('./harness');

const ROUNDS = Number(process.env.GUB_BENCH_ROUNDS || 5);
const SIZE = 1652109896;
const TARGET = 1.1;
const build = path.resolve(process.argv[2] || 'build');
const engines = process.argv.length > 3 ? process.argv.slice(3) : ['chromium', 'firefox'];
const NAMES = { chromium: 'Chromium', firefox: 'Firefox' };

// The bench's site: the page with the bench's build of the Worker
// (bench/web/bench_pre.js), beside the shipped site (make bench-web builds
// it).
const BENCH_SITE = path.join(path.dirname(h.SITE), 'bench-site');

// The bench's messages (bench/web/bench_protocol.js), loaded at the start.
let bench = null;

// For the page, as its first script (given the bench's messages): the
// program's Worker in window.gubWorker, each count file it closed in
// window.gubClosed ({name, bytes, ms}), and window.gubLimit(name, bytes)
// to run the Worker's own limit.
function keepWorker({ ToBench, ToBenchWorker }) {
  const Original = window.Worker;
  const limits = [];
  window.gubClosed = [];
  window.Worker = function (url, options) {
    window.gubWorker = new Original(url, options);
    window.gubWorker.addEventListener('message', ({ data }) => {
      if (data.t === ToBench.closed) window.gubClosed.push({ name: data.name, bytes: data.bytes, ms: data.ms });
      else if (data.t === ToBench.limit) limits.shift()({ name: data.name, bytes: data.bytes, ms: data.ms });
    });
    return window.gubWorker;
  };
  window.gubLimit = (name, bytes) =>
    new Promise((resolve) => {
      limits.push(resolve);
      window.gubWorker.postMessage({ t: ToBenchWorker.limit, name, bytes });
    });
}

async function removeAll(page) {
  await page.evaluate(async () => {
    const root = await navigator.storage.getDirectory();
    for await (const k of root.keys()) await root.removeEntry(k);
  });
}

// The shipped site's size, each file compressed as a server would (gzip
// -9), and the time from the start of its page's load to the welcome on the
// canvas.
async function sizeAndStart(browser) {
  let raw = 0,
    packed = 0;
  for (const f of fs.readdirSync(h.SITE)) {
    const b = fs.readFileSync(path.join(h.SITE, f));
    raw += b.length;
    packed += zlib.gzipSync(b, { level: 9 }).length;
  }
  console.log(
    'the site: ' +
      (raw / 1024).toFixed(1) +
      ' KiB, ' +
      (packed / 1024).toFixed(1) +
      ' KiB compressed (target under 200 KB)',
  );
  const want = h.screen('welcome').page;
  const ms = [];
  const shipped = await h.serve(h.SITE);
  for (let i = 0; i < 5; ++i) {
    const p = await browser.newPage();
    await p.goto(shipped.url);
    ms.push(
      await p.evaluate(
        (w) =>
          new Promise((resolve) => {
            const tick = () =>
              gubTest.page().every((v, k) => v === w[k]) ? resolve(performance.now()) : requestAnimationFrame(tick);
            tick();
          }),
        want,
      ),
    );
    await p.close();
  }
  shipped.close();
  ms.sort((a, b) => a - b);
  console.log(
    'the welcome on the canvas after the load began: min ' +
      ms[0].toFixed(0) +
      ' ms  median ' +
      ms[2].toFixed(0) +
      ' ms (target 1 s)',
  );
}

let run = 0;

// One run of the dialogue from the empty name field: the name, the count,
// the key after the size note; ДА at the menu closes the file and starts
// the next run. Seconds from the first write to the end of the close.
async function writer(page, sized, yielding = true, gather = GATHER[kindOf(page)]) {
  await page.evaluate(
    (to, on, y, g) => {
      window.gubWorker.postMessage({ t: to.sizeAhead, on });
      window.gubWorker.postMessage({ t: to.yields, on: y });
      window.gubWorker.postMessage({ t: to.gather, bytes: g });
    },
    bench.ToBenchWorker,
    sized,
    yielding,
    gather,
  );
  const name = 'w' + run++ + '.txt';
  await h.shows(page, 'name:');
  await h.toTheNote(page, name, '32767');
  await h.press(page, 'x');
  await h.shows(page, 'menu:32767,42,0', 'the menu', 120000);
  await h.press(page, 'Enter');
  const t = await page.waitForFunction((n) => window.gubClosed.find((x) => x.name === n), { polling: 20 }, name);
  const r = await t.jsonValue();
  if (r.bytes !== SIZE) throw new Error('the writer wrote ' + r.bytes + ' bytes');
  return r.ms / 1000;
}

async function limit(page) {
  await h.shows(page, 'name:');
  const r = await page.evaluate((n) => window.gubLimit('limit.bin', n), SIZE);
  if (r.ms < 0 || r.bytes !== SIZE) throw new Error('the limit run failed');
  return r.ms / 1000;
}

function native() {
  const out = childProcess.execFileSync(path.join(build, 'bench', 'count_bench'), ['--writer-once', build], {
    encoding: 'utf8',
  });
  return Number(out.trim());
}

const med = (v) => {
  const s = v.slice().sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};

// A page of the site past its welcome, with room for two counts.
async function ready(kind, browser, url) {
  const page = await h.open(browser, url, '(' + keepWorker + ')(' + JSON.stringify(bench) + ')');
  page.gubKind = kind;
  const room = await page.evaluate(async () => {
    const e = await navigator.storage.estimate();
    return e.quota - e.usage;
  });
  if (room < 2 * SIZE) h.skip('the origin has ' + (room / 1e9).toFixed(2) + ' GB of room');
  await h.pastWelcome(page);
  return page;
}

// How the Worker sizes its files in each engine (CountFiles.forEngine in
// web_lib.js): the program's writer as it ships.
const SHIPPED = { chromium: 'grown', firefox: 'sized' };
// How many bytes of batches the Worker gathers before one write, as
// shipped, and the other way tried.
const GATHER = { chromium: 0, firefox: 4 << 20 };
const OTHER_GATHER = { chromium: 4 << 20, firefox: 0 };
const kindOf = (page) => page.gubKind;
const LABELS = {
  sized: "the program's writer, sized ahead",
  grown: "the program's writer, grown by writes",
  unyielded: 'as shipped, without the yields',
  regathered: 'as shipped, batches gathered the other way',
  limit: 'the limit (1 MiB buffer loop)',
  native: 'the native writer',
};

// The time of contender c, one run in the page.
async function time(kind, page, c) {
  if (c === 'native') return native();
  if (c === 'limit') return limit(page);
  if (c === 'unyielded') return writer(page, SHIPPED[kind] === 'sized', false);
  if (c === 'regathered') return writer(page, SHIPPED[kind] === 'sized', true, OTHER_GATHER[kind]);
  return writer(page, c === 'sized');
}

// The page during one count of the writer as shipped.
async function liveness(kind, page) {
  await removeAll(page);
  await page.evaluate(
    (to, on, g) => {
      window.gubWorker.postMessage({ t: to.sizeAhead, on });
      window.gubWorker.postMessage({ t: to.yields, on: true });
      window.gubWorker.postMessage({ t: to.gather, bytes: g });
    },
    bench.ToBenchWorker,
    SHIPPED[kind] === 'sized',
    GATHER[kind],
  );
  await h.shows(page, 'name:');
  await h.toTheNote(page, 'live.txt', '32767');
  await h.watchFrames(page, { anyScreen: true });
  await h.press(page, 'x');
  await h.shows(page, 'menu:32767,42,0', 'the menu', 120000);
  const w = await h.framesWatched(page);
  await h.press(page, 'Enter');
  await page.waitForFunction(() => window.gubClosed.find((x) => x.name === 'live.txt'), { polling: 20 });
  const filled = w.blocks[0] === 0 && Math.max(...w.blocks) >= 30 && w.blocks.length >= 12;
  console.log(
    NAMES[kind] +
      ', the page during the count: ' +
      w.frames +
      ' frames, the longest gap ' +
      w.max.toFixed(1) +
      ' ms (target 100 ms: ' +
      (w.max <= 100 ? 'met' : 'MISSED') +
      '); the bar seen at ' +
      w.blocks.length +
      ' counts (' +
      w.blocks.join(',') +
      '; target 12 steps to 30 blocks or more: ' +
      (filled ? 'met' : 'MISSED') +
      ')',
  );
  await removeAll(page);
}

function report(title, kind, names, times) {
  console.log(title);
  for (const c of names)
    console.log(
      '  ' +
        (LABELS[c] + (c === SHIPPED[kind] ? ' (as shipped)' : '')).padEnd(52) +
        ' min ' +
        Math.min(...times[c]).toFixed(3) +
        ' s  median ' +
        med(times[c]).toFixed(3) +
        ' s',
    );
  for (const c of names.filter((n) => n !== 'limit' && n !== 'native')) {
    const ofMin = Math.min(...times[c]) / Math.min(...times.limit);
    const ofMed = med(times[c].map((t, i) => t / times.limit[i]));
    console.log(
      '  ' +
        c.padEnd(10) +
        ' / limit: ' +
        ofMin.toFixed(2) +
        ' (of the minima)  ' +
        ofMed.toFixed(2) +
        ' (median of the rounds)' +
        (c === SHIPPED[kind]
          ? '  target ' + TARGET.toFixed(2) + ': ' + (ofMin <= TARGET && ofMed <= TARGET ? 'met' : 'MISSED')
          : ''),
    );
  }
}

// GUB_BENCH_ONLY=sized,limit: those contenders alone (the limit always).
function contenders(all) {
  const only = process.env.GUB_BENCH_ONLY;
  return only ? all.filter((c) => c === 'limit' || only.split(',').includes(c)) : all;
}

function rotation(names, round) {
  return names.map((_, i) => names[(i + round) % names.length]);
}

// All rounds in one browser, after a round that only warms up.
async function warm(kind, url) {
  const names = contenders(['sized', 'grown', 'unyielded', 'regathered', 'limit', 'native']);
  const browser = await h.launch(kind);
  try {
    if (kind === engines[0]) await sizeAndStart(browser);
    const page = await ready(kind, browser, url);
    const times = Object.fromEntries(names.map((n) => [n, []]));
    for (let round = 0; round <= ROUNDS; ++round) {
      const line = [];
      for (const c of rotation(names, round)) {
        await removeAll(page);
        const t = await time(kind, page, c);
        if (round > 0) times[c].push(t);
        line.push(c + ' ' + t.toFixed(3) + ' s');
      }
      console.log((round === 0 ? '  warm-up: ' : '  round ' + round + ': ') + line.join('  '));
    }
    await removeAll(page);
    report(NAMES[kind] + ', a warm profile, N = 32767, ' + ROUNDS + ' rounds:', kind, names, times);
    await liveness(kind, page);
  } finally {
    await browser.close();
  }
}

// Each browser run the first in a profile of its own.
async function fresh(kind, url) {
  const names = contenders(['sized', 'grown', 'regathered', 'limit']);
  const times = Object.fromEntries(names.map((n) => [n, []]));
  for (let round = 1; round <= ROUNDS; ++round) {
    const line = [];
    for (const c of rotation(names, round)) {
      const browser = await h.launch(kind);
      try {
        const page = await ready(kind, browser, url);
        times[c].push(await time(kind, page, c));
      } finally {
        await browser.close();
      }
      line.push(c + ' ' + times[c][times[c].length - 1].toFixed(3) + ' s');
    }
    console.log('  round ' + round + ': ' + line.join('  '));
  }
  report(NAMES[kind] + ', a fresh profile for each run, N = 32767, ' + ROUNDS + ' rounds:', kind, names, times);
}

(async () => {
  if (!fs.existsSync(path.join(BENCH_SITE, 'gub.wasm'))) {
    console.log('SKIPPED: the bench site is not built (' + BENCH_SITE + ')');
    process.exit(77);
  }
  const m = await import(path.join(h.ROOT, 'bench', 'web', 'bench_protocol.js'));
  bench = { ToBench: m.ToBench, ToBenchWorker: m.ToBenchWorker };
  const site = await h.serve(BENCH_SITE);
  const skipped = [];
  try {
    for (const kind of engines) {
      const why = h.missing(kind);
      if (why) {
        skipped.push(NAMES[kind] + ' skipped: ' + why);
        continue;
      }
      await warm(kind, site.url);
      await fresh(kind, site.url);
    }
  } finally {
    site.close();
  }
  for (const s of skipped) console.log(s);
  if (skipped.length === engines.length) process.exit(77);
})().catch((e) => {
  console.log('bench failed: ' + (e.stack || e));
  process.exit(1);
});
