// SPDX-License-Identifier: MIT
// The count files' states and the panel's words for them in node, without
// a browser (console/web/site/file_state.js, file_list.js,
// file_actions.js): the rule that makes a file complete (the Worker's word,
// the size found now), over a table of records and sizes; a tab's records as its program opens, writes, fails
// and closes files, in a store of the test's own; the list over a file
// system of the test's own (records of files gone dropped, the rows of
// files being written followed on the clock); each row's words; the name
// offered for a save. Exits 0 when every check passed, 1 on a failure.
'use strict';

const path = require('path');

const SITE = path.resolve(__dirname, '..', '..', 'console', 'web', 'site');
const { check, run } = require('./node_check');
const same = (a, b) => JSON.stringify(a) === JSON.stringify(b);

// A Storage of the test's own.
class FakeStore {
  constructor() {
    this.m = new Map();
  }
  get length() {
    return this.m.size;
  }
  key(i) {
    return [...this.m.keys()][i] ?? null;
  }
  getItem(k) {
    return this.m.has(k) ? this.m.get(k) : null;
  }
  setItem(k, v) {
    this.m.set(k, String(v));
  }
  removeItem(k) {
    this.m.delete(k);
  }
}

// A StorageManager of the test's own: a directory of files of given sizes.
function fakeStorage(files) {
  const root = {
    async *entries() {
      for (const [name, size] of Object.entries(files)) yield [name, { kind: 'file', getFile: async () => ({ size }) }];
    },
  };
  return { getDirectory: async () => root, estimate: async () => ({ quota: 0, usage: 0 }) };
}

async function main() {
  const { wholeFile, stateOf, busy, FileStates } = await import(path.join(SITE, 'file_state.js'));
  const { rowOf, stateText, sizeCellText, listNote, FileList, FOLLOW_MS } = await import(
    path.join(SITE, 'file_list.js')
  );
  const { saveName } = await import(path.join(SITE, 'file_actions.js'));

  // Complete: [what, record, size, whole].
  const whole = { expected: 100, bytes: 100, closed: true, complete: true, error: null };
  const cases = [
    ['closed whole, of its size', whole, 100, true],
    ['no record', null, 100, false],
    // Left open by a tab closed (or a program stopped) at the menu.
    ['left open, every byte told written', { ...whole, closed: false, complete: false }, 100, true],
    ['left open, short of its size', { ...whole, closed: false, complete: false, bytes: 60 }, 100, false],
    ['left open after a failure', { ...whole, closed: false, complete: false, error: 'write: E' }, 100, false],
    ['left open, the file cut', { ...whole, closed: false, complete: false }, 99, false],
    ['gone with every byte written', { ...whole, complete: false, gone: true }, 100, true],
    ['gone short of its size', { ...whole, complete: false, gone: true, bytes: 60 }, 100, false],
    ['closed, the Worker said not whole', { ...whole, complete: false }, 100, false],
    ['closed after a failure', { ...whole, complete: false, error: 'write: QuotaExceededError' }, 100, false],
    ['whole by an old record', { expected: 100, closed: true, complete: true }, 100, true],
    ['the file shorter than announced', whole, 99, false],
    ['the file longer than announced', whole, 101, false],
    ['the file unreadable', whole, null, false],
    ['no size announced', { ...whole, expected: null }, 100, false],
    ['no size announced, the file unreadable', { ...whole, expected: null }, null, false],
    ['a size announced as text', { ...whole, expected: '100' }, 100, false],
    ['an empty count, closed whole', { ...whole, expected: 0, bytes: 0 }, 0, true],
  ];
  for (const [what, rec, size, want] of cases) {
    check(wholeFile(rec, size) === want, 'wholeFile: ' + what + ' should be ' + want);
    check(
      stateOf({ openHere: false, heldElsewhere: false, rec, size }) === (want ? 'complete' : 'incomplete'),
      'stateOf: ' + what,
    );
  }
  check(stateOf({ openHere: true, heldElsewhere: true, rec: whole, size: 100 }) === 'writing', 'open here: writing');
  check(
    stateOf({ openHere: false, heldElsewhere: true, rec: whole, size: 100 }) === 'in use',
    'held in another tab: in use',
  );
  for (const [state, want] of [
    ['writing', true],
    ['in use', true],
    ['complete', false],
    ['incomplete', false],
  ])
    check(busy(state) === want, 'busy(' + state + ') should be ' + want);

  // A tab's program and its records: [what, the steps, the state of a.txt
  // (of size 10) after them, whether leaving would cut it].
  const lives = [
    ['opened', (s) => s.opened('a.txt'), 'writing', false],
    ['the size announced', (s) => (s.opened('a.txt'), s.expected('a.txt', 10)), 'writing', true],
    [
      'all written, not closed',
      (s) => (s.opened('a.txt'), s.expected('a.txt', 10), s.progress('a.txt', 10)),
      'writing',
      false,
    ],
    [
      'a write failed',
      (s) => (s.opened('a.txt'), s.expected('a.txt', 10), s.failed('a.txt', 'write', 'E')),
      'writing',
      false,
    ],
    [
      'closed whole',
      (s) => (s.opened('a.txt'), s.expected('a.txt', 10), s.progress('a.txt', 10), s.closed('a.txt', 10, true)),
      'complete',
      false,
    ],
    [
      'closed, not whole by the Worker',
      (s) => (s.opened('a.txt'), s.expected('a.txt', 10), s.closed('a.txt', 10, false)),
      'incomplete',
      false,
    ],
    ['closed with nothing announced', (s) => (s.opened('a.txt'), s.closed('a.txt', 10, true)), 'incomplete', false],
    [
      'closed after a failure',
      (s) => (s.opened('a.txt'), s.expected('a.txt', 10), s.failed('a.txt', 'write', 'E'), s.closed('a.txt', 6, false)),
      'incomplete',
      false,
    ],
    [
      'the program gone while writing',
      (s) => (s.opened('a.txt'), s.expected('a.txt', 10), s.progress('a.txt', 4), s.programGone()),
      'incomplete',
      false,
    ],
    [
      'all written, the program gone before it closed it',
      (s) => (s.opened('a.txt'), s.expected('a.txt', 10), s.progress('a.txt', 10), s.programGone()),
      'complete',
      false,
    ],
    [
      'closed whole, then opened anew',
      (s) => (
        s.opened('a.txt'),
        s.expected('a.txt', 10),
        s.closed('a.txt', 10, true),
        s.opened('a.txt'),
        s.programGone()
      ),
      'incomplete',
      false,
    ],
  ];
  for (const [what, steps, want, cut] of lives) {
    const store = new FakeStore();
    const told = [];
    const s = new FileStates({ store, channel: { postMessage: (m) => told.push(m) } });
    steps(s);
    check(s.cutByLeaving() === cut, what + ': leaving would ' + (cut ? '' : 'not ') + 'cut the file');
    // Another tab reads the same store.
    const other = new FileStates({ store });
    const got = other.stateOf('a.txt', 10, new Set());
    const here = s.stateOf('a.txt', 10, new Set());
    check(here === want, what + ': ' + here + ' here, should be ' + want);
    if (want !== 'writing') check(got === want, what + ': ' + got + ' in another tab, should be ' + want);
    check(told.length > 0, what + ': the other tabs were not told');
  }
  // No store at all (the browser refuses one): known in this tab alone.
  {
    const s = new FileStates({ store: null });
    s.opened('a.txt');
    s.expected('a.txt', 10);
    s.closed('a.txt', 10, true);
    check(s.stateOf('a.txt', 10, new Set()) === 'incomplete', 'no store: no record, incomplete');
    check(same(s.recorded(), []), 'no store: nothing recorded');
  }

  // The list over a file system: the rows by name, the bytes of a file
  // being written as told, a record whose file is gone dropped, and the
  // list followed on the clock while a file is written.
  {
    const store = new FakeStore();
    const states = new FileStates({ store });
    states.opened('b.txt');
    states.expected('b.txt', 1000);
    states.progress('b.txt', 300);
    states.opened('gone.txt');
    states.closed('gone.txt', 5, true);
    states.opened('a.txt');
    states.expected('a.txt', 7);
    states.progress('a.txt', 7);
    states.closed('a.txt', 7, true);
    const timers = [];
    let shown = null,
      note = null;
    const list = new FileList({
      storage: fakeStorage({ 'b.txt': 1000, 'a.txt': 7 }),
      states,
      clock: { setTimeout: (fn, ms) => timers.push([fn, ms]) },
      shown: (rows) => (shown = rows),
      noted: (n) => (note = n),
    });
    const rows = await list.list();
    check(same(shown, rows), 'the rows listed are the rows shown');
    check(
      same(
        rows.map((r) => [r.name, r.state, r.bytes, r.expected]),
        [
          ['a.txt', 'complete', 7, 7],
          ['b.txt', 'writing', 300, 1000],
        ],
      ),
      'the rows: ' + JSON.stringify(rows),
    );
    check(
      same(states.recorded().sort(), ['a.txt', 'b.txt']),
      'the record of the file gone not dropped, or another dropped: ' + JSON.stringify(states.recorded()),
    );
    check(note === '', 'the note: ' + JSON.stringify(note));
    check(
      timers.length === 1 && timers[0][1] === FOLLOW_MS,
      'a file being written: the list is to follow it once, in ' + FOLLOW_MS + ' ms',
    );
    const again = await Promise.all([list.list(), list.list()]);
    check(again[0] === again[1], 'two listings asked together are one');
    check(timers.length === 1, 'the list followed twice at once');
  }

  // Each row's words: [what, row, size text, state text].
  const row = (o) => ({ name: 'a', bytes: 10, expected: 10, state: 'complete', error: null, written: null, ...o });
  const words = [
    ['complete', row(), '10 B', 'complete'],
    ['complete, of no size announced', row({ expected: null }), '10 B', 'complete'],
    ['incomplete', row({ state: 'incomplete', bytes: 5 }), '5 B of 10 B', 'incomplete'],
    [
      'incomplete, sized ahead',
      row({ state: 'incomplete', bytes: 10000, expected: 10000, written: 2500 }),
      'at least 2,500 B of 10,000 B',
      'incomplete',
    ],
    ['unreadable', row({ state: 'incomplete', bytes: null }), '', 'incomplete'],
    ['writing', row({ state: 'writing', bytes: 4 }), '4 B of 10 B', 'writing; Save and Delete once it is closed'],
    [
      'written, not closed',
      row({ state: 'writing' }),
      '10 B of 10 B',
      'written; Save and Delete once the program closes it',
    ],
    [
      'a write failed',
      row({ state: 'writing', bytes: 4, error: 'write: QuotaExceededError: full' }),
      '4 B of 10 B',
      'write failed; Save and Delete once the program ends',
    ],
    [
      'in use',
      row({ state: 'in use', bytes: 3 }),
      '3 B of 10 B',
      'in use in another tab; Save and Delete once it is closed there',
    ],
  ];
  for (const [what, r, size, state] of words) {
    check(
      sizeCellText(r) === size,
      what + ': size ' + JSON.stringify(sizeCellText(r)) + ', should be ' + JSON.stringify(size),
    );
    check(
      stateText(r) === state,
      what + ': state ' + JSON.stringify(stateText(r)) + ', should be ' + JSON.stringify(state),
    );
  }
  // The row from what is known: [what, known, row's bytes, expected, written].
  const open = { expected: 100, bytes: 40, error: null };
  for (const [what, known, bytes, expected, written] of [
    ['written here', { state: 'writing', size: 100, rec: null, here: open }, 40, 100, 40],
    [
      'written in another tab',
      { state: 'in use', size: 100, rec: { expected: 100, bytes: 60, closed: false }, here: undefined },
      60,
      100,
      60,
    ],
    [
      'left during the write',
      { state: 'incomplete', size: 100, rec: { expected: 100, bytes: 60, closed: false }, here: undefined },
      100,
      100,
      60,
    ],
    [
      'closed',
      { state: 'complete', size: 100, rec: { expected: 100, bytes: 100, closed: true }, here: undefined },
      100,
      100,
      null,
    ],
    ['no record', { state: 'incomplete', size: 100, rec: null, here: undefined }, 100, null, null],
  ]) {
    const r = rowOf({ name: 'a', ...known });
    check(same([r.bytes, r.expected, r.written], [bytes, expected, written]), what + ': ' + JSON.stringify(r));
  }
  // The note under the list.
  for (const [what, args, want] of [
    ['none', [0, null, null], 'None yet.'],
    [
      'none, the room known',
      [0, { quota: 2 * 1073741824, usage: 1073741824 / 2 }, null],
      'None yet. Room left for this page: about 1.5 GiB (a count of 32767 takes 1.54 GiB).',
    ],
    ['kept', [2, null, true], 'The browser keeps these files.'],
    ['not kept', [2, null, false], 'The browser may clear these files when it runs short of room.'],
  ])
    check(listNote(...args) === want, 'the note, ' + what + ': ' + JSON.stringify(listNote(...args)));

  // The name offered for a save.
  for (const [name, incomplete, want] of [
    ['count.txt', false, 'count.txt'],
    ['count.txt', true, 'count (incomplete).txt'],
    ['count', true, 'count (incomplete)'],
    ['.hidden', true, '.hidden (incomplete)'],
    ['a.b.txt', true, 'a.b (incomplete).txt'],
  ])
    check(
      saveName(name, incomplete) === want,
      'saveName(' + name + ', ' + incomplete + ') is ' + saveName(name, incomplete),
    );
}

run(main);
