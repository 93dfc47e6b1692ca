// SPDX-License-Identifier: MIT
// The screen as text (console/web/site/screen_text.js) in node, without a
// browser: what the live region is told when the page changes (describe,
// over a table of pages drawn here), and when the pages are looked at, on a
// clock the test drives: a page at once after a quiet spell, later ones at
// most every 250 ms, the latest of them. Exits 0 when every check passed, 1
// on a failure.
'use strict';

const path = require('path');

const ROOT = path.resolve(__dirname, '..', '..');
const { check, run } = require('./node_check');

// A clock whose time moves only when the test says; its timers run, in
// the order due, as it passes their time.
class FakeClock {
  constructor(t) {
    this.t = t;
    this.timers = new Map();
    this.next = 1;
  }
  now() {
    return this.t;
  }
  setTimeout(fn, ms) {
    const id = this.next++;
    this.timers.set(id, { at: this.t + Math.max(0, ms), fn });
    return id;
  }
  clearTimeout(id) {
    this.timers.delete(id);
  }
  // Runs what is due now, then moves on to `to`, running timers on the way.
  runTo(to) {
    for (;;) {
      let first = null;
      for (const [id, tm] of this.timers) if (tm.at <= to && (!first || tm.at < first[1].at)) first = [id, tm];
      if (!first) break;
      this.timers.delete(first[0]);
      this.t = Math.max(this.t, first[1].at);
      first[1].fn();
    }
    this.t = to;
  }
}

// Just enough of a document for ScreenText: elements and text nodes in a
// tree, attributes, a style and a size; every change that a browser would
// tell a screen reader of noted in doc.changes ({what: 'data', 'children'
// or 'attribute', node, shown: whether the node was then in the tree of an
// element marked isRoot, as a page's are in the document}).
function fakeDocument() {
  const changes = [];
  const shown = (n) => {
    for (; n; n = n.parentNode) if (n.isRoot) return true;
    return false;
  };
  const changed = (what, n) => changes.push({ what, node: n, shown: shown(n) });
  const node = (props) =>
    Object.defineProperties(
      {
        ownerDocument: doc,
        parentNode: null,
        get nextSibling() {
          const p = this.parentNode;
          return p ? p.childNodes[p.childNodes.indexOf(this) + 1] || null : null;
        },
        remove() {
          const p = this.parentNode;
          if (!p) return;
          p.childNodes.splice(p.childNodes.indexOf(this), 1);
          this.parentNode = null;
          changed('children', p);
        },
      },
      Object.getOwnPropertyDescriptors(props),
    );
  const adopt = (parent, c) => {
    c.remove();
    c.parentNode = parent;
  };
  const doc = {
    changes,
    defaultView: {
      ResizeObserver: class {
        observe() {}
      },
    },
    createTextNode: (t) => {
      let data = t;
      return node({
        nodeType: 3,
        get data() {
          return data;
        },
        set data(v) {
          data = v;
          changed('data', this);
        },
        get textContent() {
          return data;
        },
      });
    },
    createElement: (tag) =>
      node({
        tag,
        nodeType: 1,
        childNodes: [],
        attributes: {},
        dataset: {},
        style: {},
        offsetWidth: 720,
        offsetHeight: 400,
        offsetLeft: 0,
        offsetTop: 0,
        get children() {
          return this.childNodes.filter((c) => c.nodeType === 1);
        },
        get firstChild() {
          return this.childNodes[0] || null;
        },
        append(...c) {
          for (const x of c) {
            adopt(this, x);
            this.childNodes.push(x);
          }
          changed('children', this);
        },
        insertBefore(c, at) {
          adopt(this, c);
          const k = at ? this.childNodes.indexOf(at) : -1;
          this.childNodes.splice(k < 0 ? this.childNodes.length : k, 0, c);
          changed('children', this);
        },
        after(c) {
          this.parentNode?.insertBefore(c, this.nextSibling);
        },
        replaceChildren(...c) {
          for (const x of this.childNodes) x.parentNode = null;
          this.childNodes = [];
          this.append(...c);
        },
        setAttribute(k, v) {
          this.attributes[k] = String(v);
          changed('attribute', this);
        },
        getAttribute(k) {
          return k in this.attributes ? this.attributes[k] : null;
        },
        addEventListener(type, fn) {
          (this.listeners ||= {})[type] = (this.listeners[type] || []).concat([fn]);
        },
        fire(type, e = {}) {
          for (const fn of (this.listeners || {})[type] || []) fn(e);
        },
        get textContent() {
          return this.childNodes.map((c) => c.textContent).join('');
        },
        set textContent(v) {
          for (const x of this.childNodes) x.parentNode = null;
          this.childNodes = [];
          if (v !== '') this.childNodes.push(Object.assign(doc.createTextNode(v), { parentNode: this }));
          changed('children', this);
        },
      }),
  };
  return doc;
}

async function main() {
  const st = await import(path.join(ROOT, 'console', 'web', 'site', 'screen_text.js'));
  const { describe, ScreenText, CP866, COLS, ROWS } = st;

  // Pages drawn here: text in code page 866 at a place and attribute, and
  // framed windows.
  const blank = () => {
    const p = new Uint8Array(COLS * ROWS * 2);
    for (let n = 0; n < COLS * ROWS; ++n) {
      p[2 * n] = 0x20;
      p[2 * n + 1] = 0x07;
    }
    return p;
  };
  const put = (p, x, y, s, attr = 0x07) => {
    for (const c of s) {
      const b = c === ' ' ? 0x20 : CP866.indexOf(c);
      if (b < 0) throw new Error('no code page 866 byte for ' + c);
      p[2 * (y * COLS + x)] = b;
      p[2 * (y * COLS + x) + 1] = attr;
      ++x;
    }
    return p;
  };
  const box = (p, x1, y1, x2, y2, attr = 0x1f) => {
    for (let y = y1; y <= y2; ++y)
      for (let x = x1; x <= x2; ++x) {
        const edge = y === y1 || y === y2 ? '─' : x === x1 || x === x2 ? '│' : ' ';
        put(p, x, y, edge, attr);
      }
    put(p, x1, y1, '┌', attr);
    put(p, x2, y1, '┐', attr);
    put(p, x1, y2, '└', attr);
    put(p, x2, y2, '┘', attr);
    return p;
  };
  const copy = (p) => p.slice();
  const noCursor = { x: 0, y: 0, visible: false };

  // A menu of two items in a window, the bar (another attribute) on one.
  const menu = (on) => {
    const p = box(blank(), 10, 5, 30, 8);
    put(p, 12, 5, 'Ещё раз?', 0x1f);
    put(p, 11, 6, '   ДА              ', on === 0 ? 0x70 : 0x1f);
    put(p, 11, 7, '   НЕТ             ', on === 1 ? 0x70 : 0x1f);
    return p;
  };
  // A window with a bar of `n` blocks of its 40 in its first row.
  const bar = (n) => {
    const p = box(blank(), 5, 10, 46, 12);
    for (let i = 0; i < n; ++i) put(p, 6 + i, 11, '▓', 0x1f);
    return p;
  };
  const typedBefore = put(blank(), 0, 3, 'Имя: Гу');
  const wrapped = put(blank(), 70, 20, 'Ошибка зап');
  put(wrapped, 0, 21, 'иси файла!');

  // [what, before, after, cursor, told]
  const cases = [
    ['nothing changed', blank(), blank(), noCursor, []],
    // A letter typed is the screen reader's own echo: told once, by it.
    [
      'a letter typed before the cursor',
      typedBefore,
      put(copy(typedBefore), 7, 3, 'б'),
      { x: 8, y: 3, visible: true },
      [],
    ],
    [
      'a letter typed under the cursor',
      typedBefore,
      put(copy(typedBefore), 7, 3, 'б'),
      { x: 7, y: 3, visible: true },
      [],
    ],
    ['a letter rubbed out', put(copy(typedBefore), 7, 3, 'б'), typedBefore, { x: 7, y: 3, visible: true }, ['б']],
    [
      'a letter typed with the cursor hidden',
      typedBefore,
      put(copy(typedBefore), 7, 3, 'б'),
      { x: 8, y: 3, visible: false },
      ['б'],
    ],
    [
      'a letter far from the cursor',
      typedBefore,
      put(copy(typedBefore), 40, 3, 'б'),
      { x: 8, y: 3, visible: true },
      ['б'],
    ],
    ['the bar moved down the menu', menu(0), menu(1), noCursor, ['НЕТ, 2 of 2']],
    ['the bar moved up the menu', menu(1), menu(0), noCursor, ['ДА, 1 of 2']],
    ['a new window with its bar', blank(), menu(0), noCursor, ['Ещё раз? ДА НЕТ', 'ДА, 1 of 2']],
    ['a message on its own', blank(), put(blank(), 3, 22, 'Нажмите что-нибудь!'), noCursor, ['Нажмите что-нибудь!']],
    ['a message run on over the last column', blank(), wrapped, noCursor, ['Ошибка записи файла!']],
    ['two messages on two rows', blank(), put(put(blank(), 0, 1, 'Раз'), 0, 3, 'Два'), noCursor, ['Раз', 'Два']],
    ['frames and shades alone', blank(), put(blank(), 0, 0, '░▒▓─│'), noCursor, []],
  ];
  for (const [what, before, after, cursor, want] of cases) {
    const got = describe(before, after, cursor, { bar: null, tenths: 0 });
    check(
      JSON.stringify(got) === JSON.stringify(want),
      what + ': told ' + JSON.stringify(got) + ', should be ' + JSON.stringify(want),
    );
  }

  // The bar told in tenths of its 40 blocks, each tenth once, as the count
  // fills it; a new bar starts again from none.
  {
    const memo = { bar: null, tenths: 0 };
    const steps = [
      [0, []],
      [3, []],
      [4, ['10 %']],
      [5, []],
      [12, ['30 %']],
      [13, []],
      [40, ['100 %']],
    ];
    let before = bar(0);
    describe(blank(), before, noCursor, memo);
    for (const [n, want] of steps) {
      const after = bar(n);
      const got = describe(before, after, noCursor, memo);
      check(
        JSON.stringify(got) === JSON.stringify(want),
        'the bar at ' + n + ' of 40: told ' + JSON.stringify(got) + ', should be ' + JSON.stringify(want),
      );
      before = after;
    }
    const elsewhere = box(blank(), 5, 14, 46, 16);
    put(elsewhere, 6, 15, '▓▓▓▓', 0x1f);
    const got = describe(before, elsewhere, noCursor, memo);
    check(got.includes('10 %'), 'a new bar of 4 blocks: told ' + JSON.stringify(got) + ', should include 10 %');
  }

  // The menu's item told once: after a choice, the bar drawn again (or
  // taken away) on the item told last says nothing more. [page, told].
  {
    const memo = { bar: null, tenths: 0, item: null };
    const noBar = menu(-1);
    const steps = [
      [menu(0), ['Ещё раз? ДА НЕТ', 'ДА, 1 of 2']],
      [menu(1), ['НЕТ, 2 of 2']],
      [noBar, []],
      [menu(1), []],
      [menu(0), ['ДА, 1 of 2']],
      [menu(0), []],
    ];
    let before = blank();
    for (const [after, want] of steps) {
      const got = describe(before, after, noCursor, memo);
      check(
        JSON.stringify(got) === JSON.stringify(want),
        'the menu told once: told ' + JSON.stringify(got) + ', should be ' + JSON.stringify(want),
      );
      before = after;
    }
  }

  // The screen as read: [what, page, the parts as {kind, text, ...}].
  {
    const shade = () => {
      const p = blank();
      for (let y = 0; y < ROWS; ++y) put(p, 0, y, '░'.repeat(COLS), 0x17);
      return p;
    };
    const welcome = box(shade(), 20, 8, 50, 12);
    put(welcome, 22, 8, 'Привет');
    put(welcome, 22, 10, 'Добро пожаловать');
    const nested = box(copy(welcome), 30, 14, 45, 16);
    put(nested, 31, 15, 'Внутри');
    const withBar = bar(20);
    put(withBar, 7, 10, 'Процесс');
    const cases = [
      ['the desktop alone: nothing', shade(), []],
      ['a window on the desktop: its text only', welcome, [{ kind: 'window', text: 'Привет Добро пожаловать' }]],
      [
        'two windows, in reading order',
        nested,
        [
          { kind: 'window', text: 'Привет Добро пожаловать' },
          { kind: 'window', text: 'Внутри' },
        ],
      ],
      [
        'a menu: its items, the bar on one',
        menu(1),
        [{ kind: 'menu', text: 'Ещё раз?', selected: 1, items: ['ДА', 'НЕТ'] }],
      ],
      ['the bar half way', withBar, [{ kind: 'bar', text: 'Процесс', percent: 50 }]],
      ['text outside the windows', put(shade(), 0, 24, ' До свидания '), [{ kind: 'outside', text: 'До свидания' }]],
    ];
    for (const [what, page, want] of cases) {
      const got = st
        .readModel(page)
        .filter((p) => p.kind !== 'outside' || p.text)
        .map((p) => {
          const o = { kind: p.kind, text: p.text };
          if (p.kind === 'menu') Object.assign(o, { selected: p.selected, items: p.items.map((i) => i.text) });
          if (p.kind === 'bar') o.percent = p.percent;
          return o;
        });
      check(
        JSON.stringify(got) === JSON.stringify(want),
        'read: ' + what + ': ' + JSON.stringify(got) + ', should be ' + JSON.stringify(want),
      );
    }
  }

  // What a change costs a screen reader: only the text of what changed is
  // changed in place (the rows' and the windows' Text nodes kept), so that
  // a letter typed is two changes of text and no element added or taken
  // away. [what, page before, page after, cursor, the most changes of each
  // kind {data, children, attribute}].
  {
    const named = box(blank(), 10, 2, 40, 4);
    put(named, 12, 3, 'Имя:');
    const cases = [
      ['a letter typed', named, put(copy(named), 17, 3, 'a'), { data: 2, children: 0, attribute: 0 }],
      ['the bar moved', menu(0), menu(1), { data: 0, children: 0, attribute: 2 }],
      ['nothing changed', named, copy(named), { data: 0, children: 0, attribute: 0 }],
      // The window goes, the menu comes: elements, but a handful.
      ['a new window', named, menu(0), { data: 8, children: 2, attribute: 0 }],
    ];
    for (const [what, before, after, most] of cases) {
      const doc = fakeDocument();
      const clock = new FakeClock(0);
      const layer = doc.createElement('div'),
        live = doc.createElement('div'),
        canvas = doc.createElement('canvas'),
        parent = doc.createElement('div');
      parent.isRoot = true;
      parent.append(layer);
      const text = new ScreenText(layer, live, canvas, clock);
      text.set(before, noCursor);
      clock.runTo(1000);
      const rowNodes = layer.children.map((r) => r.firstChild);
      doc.changes.length = 0;
      text.set(after, { x: 18, y: 3, visible: true });
      clock.runTo(2000);
      const of = (kind) => doc.changes.filter((c) => c.what === kind && c.shown);
      const got = { data: of('data').length, children: of('children').length, attribute: of('attribute').length };
      check(
        Object.keys(most).every((k) => got[k] <= most[k]),
        what + ': ' + JSON.stringify(got) + ' changes, at most ' + JSON.stringify(most),
      );
      check(
        layer.children.every((r, y) => r.firstChild === rowNodes[y]),
        what + ": the rows' Text nodes replaced, not changed in place",
      );
    }
  }

  // The first sentence waits for the field's first focus and a moment
  // after it (a screen reader tells a live region only once it is on the
  // page), or a few seconds at the most: [what, focus at (ms, or null),
  // told by then (ms), not told at (ms, or null)].
  {
    const welcome = box(blank(), 20, 8, 50, 12);
    put(welcome, 22, 10, 'Добро пожаловать');
    const cases = [
      ['focused at once', 0, 600, 400],
      ['focused late', 2000, 2600, 2400],
      ['never focused', null, 5100, 4900],
    ];
    for (const [what, focusAt, toldBy, notAt] of cases) {
      const doc = fakeDocument();
      const clock = new FakeClock(0);
      const field = doc.createElement('textarea');
      const layer = doc.createElement('div'),
        live = doc.createElement('div'),
        canvas = doc.createElement('canvas');
      const text = new ScreenText(layer, live, canvas, clock, { field });
      text.set(welcome, noCursor);
      if (focusAt !== null) {
        clock.runTo(focusAt);
        field.fire('focus');
      }
      clock.runTo(notAt);
      check(live.textContent === '', what + ': told by ' + notAt + ' ms: ' + JSON.stringify(live.textContent));
      clock.runTo(toldBy);
      check(/Добро пожаловать/.test(live.textContent), what + ': not told by ' + toldBy + ' ms');
    }
  }

  // When the pages are looked at: [time, what happens] in order, 'page N'
  // a new page (its row 0 says N), 'look N' that the rows show page N by
  // then and not a moment (1 ms) before.
  {
    const steps = [
      [1000, 'page 1'],
      [1000, 'look 1'], // after a quiet spell: at once
      [1100, 'page 2'],
      [1150, 'page 3'],
      [1250, 'look 3'], // 250 ms after the last look, the latest page
      [1300, 'page 4'],
      [1500, 'look 4'],
      [1900, 'page 5'],
      [1900, 'look 5'], // quiet for longer than 250 ms: at once again
      [1901, 'page 6'],
      [2150, 'look 6'],
    ];
    const doc = fakeDocument();
    const clock = new FakeClock(900);
    const layer = doc.createElement('div'),
      live = doc.createElement('div'),
      canvas = doc.createElement('canvas');
    const text = new ScreenText(layer, live, canvas, clock);
    const row0 = () => layer.children[0].textContent.trim();
    for (const [t, what] of steps) {
      const [kind, n] = what.split(' ');
      if (kind === 'page') {
        clock.runTo(t);
        text.set(put(blank(), 0, 0, n), noCursor);
      } else {
        if (t - 1 >= clock.now()) {
          clock.runTo(t - 1);
          check(row0() !== n, 'page ' + n + ' looked at by ' + (t - 1) + ', before its time ' + t);
        }
        clock.runTo(t);
        check(row0() === n, 'page ' + n + ' not looked at by ' + t + ' (the rows show ' + JSON.stringify(row0()) + ')');
      }
    }
    check(
      live.textContent.includes('6'),
      'the live region should have told the last page: ' + JSON.stringify(live.textContent),
    );
  }
}

run(main);
