// SPDX-License-Identifier: MIT
// The screen as text: the 25 rows through code page 866 in a layer over the
// canvas, exactly as drawn (selected with the pointer; hidden from screen
// readers); beside it the windows as a screen reader reads them, in reading
// order, without the desktop's shade and the frames' lines, a menu as a
// list box with its selected item marked; and a polite live region that
// says once what a sighted user notices change: a new window's text, the
// menu item the bar moves to, a character rubbed out, the bar's progress in
// tenths. Only the text of what changed is changed in place, so that a
// change costs a screen reader a handful of events, not a flood it drops.
// The pages are looked at a few times a second at most, so that a long
// count costs next to nothing here.

import { COLS, ROWS, PAGE_BYTES } from './screen_size.js';
import { Pacer } from './pacer.js';

export { COLS, ROWS };

// The character shown for each code page 866 byte (00h: none, a blank).
export const CP866 = Array.from(
  '\0☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼' +
    ' !"#$%&\'()*+,-./0123456789:;<=>?' +
    '@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_' +
    '`abcdefghijklmnopqrstuvwxyz{|}~⌂' +
    'АБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ' +
    'абвгдежзийклмноп░▒▓│┤╡╢╖╕╣║╗╝╜╛┐' +
    '└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀' +
    'рстуфхцчшщъыьэюяЁёЄєЇїЎў°∙·√№¤■\u00a0',
);

const TEXT = CP866.map((c) => (c === '\0' ? ' ' : c));

// Row y of a page (4000 bytes, character then attribute per cell), 80
// characters.
export function rowText(page, y) {
  let s = '';
  for (let x = 0; x < COLS; ++x) s += TEXT[page[2 * (y * COLS + x)]];
  return s;
}

// The page as text: 25 lines without their trailing blanks.
export function pageText(page) {
  const out = [];
  for (let y = 0; y < ROWS; ++y) out.push(rowText(page, y).replace(/[ \u00a0]+$/, ''));
  return out.join('\n');
}

// ---- What changed ------------------------------------------------------------

const TL = 0xda,
  TR = 0xbf,
  BL = 0xc0,
  BR = 0xd9,
  HZ = 0xc4,
  VT = 0xb3,
  BLOCK = 0xb2;

function ch(page, x, y) {
  return page[2 * (y * COLS + x)];
}
function attr(page, x, y) {
  return page[2 * (y * COLS + x) + 1];
}

// The framed windows of a page, {x1, y1, x2, y2, title}: the four corners
// and edges, whole (the title interrupts the top edge).
export function windows(page) {
  const out = [];
  for (let y1 = 0; y1 < ROWS - 1; ++y1) {
    for (let x1 = 0; x1 < COLS - 1; ++x1) {
      if (ch(page, x1, y1) !== TL) continue;
      let y2 = y1 + 1;
      while (y2 < ROWS && ch(page, x1, y2) === VT) ++y2;
      if (y2 >= ROWS || ch(page, x1, y2) !== BL) continue;
      let x2 = x1 + 1;
      while (x2 < COLS && ch(page, x2, y2) === HZ) ++x2;
      if (x2 >= COLS || ch(page, x2, y2) !== BR || ch(page, x2, y1) !== TR) continue;
      let right = y1 + 1;
      while (right < y2 && ch(page, x2, right) === VT) ++right;
      if (right < y2) continue; // text written over the frame: no window now
      const title = rowText(page, y1)
        .slice(x1 + 1, x2)
        .replace(/─/g, ' ');
      out.push({ x1, y1, x2, y2, title: tidy(title) });
    }
  }
  return out;
}

// Text as a listener wants it: the frames' and the shades' characters left
// out, blanks run together.
function tidy(s) {
  return s
    .replace(/[\u2500-\u259f]/g, ' ')
    .replace(/[\s\u00a0]+/g, ' ')
    .trim();
}

// Whether a cell holds text (neither a blank nor a frame's or a shade's
// character).
function letter(page, x, y) {
  return tidy(TEXT[ch(page, x, y)]) !== '';
}

function inside(w, x, y) {
  return x > w.x1 && x < w.x2 && y > w.y1 && y < w.y2;
}
function within(w, x, y) {
  return x >= w.x1 && x <= w.x2 && y >= w.y1 && y <= w.y2;
}

// A window's own text, row by row, leaving out the windows inside it.
function windowText(page, w, all) {
  const nested = all.filter((o) => o !== w && o.x1 > w.x1 && o.x2 < w.x2 && o.y1 > w.y1 && o.y2 < w.y2);
  const parts = [w.title];
  for (let y = w.y1 + 1; y < w.y2; ++y) {
    let s = '';
    for (let x = w.x1 + 1; x < w.x2; ++x) s += nested.some((o) => within(o, x, y)) ? ' ' : TEXT[ch(page, x, y)];
    parts.push(s);
  }
  return tidy(parts.join(' '));
}

// The row of a window's inside that stands out in an attribute of its own
// (the bar of a menu), or -1.
function highlighted(page, w) {
  const normal = attr(page, w.x1, w.y1);
  for (let y = w.y1 + 1; y < w.y2; ++y) {
    const a = attr(page, w.x1 + 1, y);
    if (a === normal) continue;
    let whole = true;
    for (let x = w.x1 + 2; x < w.x2 && whole; ++x) whole = attr(page, x, y) === a;
    if (whole) return y;
  }
  return -1;
}

// A menu's items: the rows of a window with a bar that hold text, from the
// top, {y, text}, and which of them the bar is on (-1: no bar).
function menuItems(page, w) {
  const bar = highlighted(page, w);
  const items = [];
  if (bar < 0) return { items, selected: -1 };
  let selected = -1;
  for (let y = w.y1 + 1; y < w.y2; ++y) {
    const text = tidy(rowText(page, y).slice(w.x1 + 1, w.x2));
    if (!text) continue;
    if (y === bar) selected = items.length;
    items.push({ y, text });
  }
  return { items, selected };
}

// The item the bar of a window is on, as told: its text and its place
// among the items ("НЕТ, 2 of 2"), and a key that names it.
function itemTold(page, w) {
  const { items, selected } = menuItems(page, w);
  if (selected < 0) return null;
  const it = items[selected];
  return {
    key: w.x1 + ',' + w.y1 + ',' + it.y,
    text: it.text + ', ' + (selected + 1) + ' of ' + items.length,
  };
}

// The screen as a screen reader reads it: each framed window, outer ones
// first, and the text outside every window; no shade, no frames' lines.
// Each part {key, kind, box, text, ...}: kind 'window' (text: its own
// text), 'menu' (text: its title; items [{text, box}]; selected: the
// item's index), 'bar' (text: its text; percent: the bar's tenths, in
// per cent), or 'outside' (text: the text outside the windows, row by row;
// the whole screen). Boxes {x, y, w, h} are in cells.
export function readModel(page) {
  const wins = windows(page);
  const parts = [];
  for (const w of wins) {
    const key = w.x1 + ',' + w.y1 + ',' + w.x2 + ',' + w.y2;
    const box = { x: w.x1, y: w.y1, w: w.x2 - w.x1 + 1, h: w.y2 - w.y1 + 1 };
    const { items, selected } = menuItems(page, w);
    const n = blocks(page, w);
    if (selected >= 0)
      parts.push({
        key: key + ' menu ' + items.length,
        kind: 'menu',
        box,
        text: w.title,
        selected,
        items: items.map((it) => ({ text: it.text, box: { x: w.x1 + 1, y: it.y, w: w.x2 - w.x1 - 1, h: 1 } })),
      });
    else if (n > 0)
      parts.push({
        key: key + ' bar',
        kind: 'bar',
        box,
        text: windowText(page, w, wins),
        percent: 10 * Math.floor((10 * n) / (w.x2 - w.x1 - 1)),
      });
    else parts.push({ key, kind: 'window', box, text: windowText(page, w, wins) });
  }
  const lines = [];
  for (let y = 0; y < ROWS; ++y) {
    let s = '';
    for (let x = 0; x < COLS; ++x) s += wins.some((o) => within(o, x, y)) ? ' ' : TEXT[ch(page, x, y)];
    const t = tidy(s);
    if (t) lines.push(t);
  }
  parts.push({ key: 'outside', kind: 'outside', box: { x: 0, y: 0, w: COLS, h: ROWS }, text: lines.join('\n') });
  return parts;
}

// The blocks of a bar that fills a window's first row from the left.
function blocks(page, w) {
  let n = 0;
  while (w.x1 + 1 + n < w.x2 && ch(page, w.x1 + 1 + n, w.y1 + 1) === BLOCK) ++n;
  return n;
}

// What a listener is told when the page goes from `before` to `after`
// (and the cursor to `cursor`): a list of sentences, empty when nothing worth saying
// changed. `memo` keeps the bar's last tenth and the menu's last item told
// between calls.
export function describe(before, after, cursor, memo) {
  const changed = [];
  for (let n = 0; n < COLS * ROWS; ++n)
    if (before[2 * n] !== after[2 * n] || before[2 * n + 1] !== after[2 * n + 1]) changed.push(n);
  if (!changed.length) return [];
  const wins = windows(after);
  const where = (n) => [n % COLS, Math.floor(n / COLS)];

  // The bar in a window: told in tenths of its length, each tenth once.
  let progress = null;
  const bar = wins.find((w) => blocks(after, w) > 0);
  const key = bar ? bar.x1 + ',' + bar.y1 : null;
  if (memo.bar !== key) memo.tenths = 0;
  memo.bar = key;
  if (bar) {
    const tenths = Math.floor((10 * blocks(after, bar)) / (bar.x2 - bar.x1 - 1));
    if (tenths > memo.tenths) {
      memo.tenths = tenths;
      progress = tenths * 10 + ' %';
    }
  }
  if (bar && changed.every((n) => after[2 * n] === BLOCK && within(bar, ...where(n))))
    return progress ? [progress] : [];

  // A character typed where the cursor is: the screen reader's own echo
  // says it (as its user set it). One rubbed out is told, as a text field
  // tells it.
  const [ex, ey] = where(changed[0]);
  if (changed.length === 1 && cursor.visible && ey === cursor.y && (ex === cursor.x || ex === cursor.x - 1)) {
    const n = changed[0];
    const c = TEXT[after[2 * n]],
      was = TEXT[before[2 * n]];
    if (c === ' ' && was !== ' ') return [was];
    if (c !== ' ') return [];
  }

  // Only attributes changed inside one window: its bar moved to an item,
  // told unless it is the item told last (a menu's last frame, drawn again
  // as the choice is taken).
  if (changed.every((n) => before[2 * n] === after[2 * n])) {
    const area = (o) => (o.x2 - o.x1) * (o.y2 - o.y1);
    const w = wins.filter((o) => changed.every((n) => inside(o, ...where(n)))).sort((a, b) => area(a) - area(b))[0];
    const item = w ? itemTold(after, w) : null;
    if (item) {
      if (memo.item === item.key) return [];
      memo.item = item.key;
      return [item.text];
    }
    // The bar taken off a menu as its choice is taken: nothing new.
    if (w && memo.item?.startsWith(w.x1 + ',' + w.y1 + ',')) return [];
  }

  // New windows (their corner changed), outer ones first, with their text
  // and the item their bar is on.
  const changedSet = new Set(changed);
  const fresh = wins.filter((w) => changedSet.has(w.y1 * COLS + w.x1));
  const out = [];
  for (const w of fresh) {
    const t = windowText(after, w, wins);
    if (t) out.push(t);
    const item = itemTold(after, w);
    if (item) {
      memo.item = item.key;
      out.push(item.text);
    }
  }
  if (progress) out.push(progress);
  // Elsewhere, in each row, the stretch from the first changed cell to the
  // last outside the new windows: a message, a window's new lines, several
  // characters echoed at once.
  let wrapped = false;
  for (let y = 0; y < ROWS; ++y) {
    let lo = -1,
      hi = -1;
    const end = () => {
      if (lo < 0) return;
      const t = tidy(rowText(after, y).slice(lo, hi + 1));
      // Text that ran on from the row above's last column is one message.
      if (t && lo === 0 && wrapped && letter(after, 0, y)) out[out.length - 1] += t;
      else if (t) out.push(t);
      wrapped = t !== '' && hi === COLS - 1 && letter(after, hi, y);
      lo = hi = -1;
    };
    for (let x = 0; x < COLS; ++x) {
      if (fresh.some((w) => within(w, x, y))) end();
      else if (changedSet.has(y * COLS + x)) {
        if (lo < 0) lo = x;
        hi = x;
      }
    }
    end();
  }
  return out;
}

// ---- On the page ---------------------------------------------------------------

export const LOOK_MS = 250; // the longest a change waits to be shown and told
const FIRST_SAY_MS = 500; // the first sentence, after the field's first focus
const HOLD_MAX_MS = 5000; // ... or at the latest after this, focused or not

// An element over a box of cells, in per cent of the box it is in.
function place(el, box, within) {
  const pc = (n, of) => ((100 * n) / of).toFixed(4) + '%';
  Object.assign(el.style, {
    left: pc(box.x - within.x, within.w),
    top: pc(box.y - within.y, within.h),
    width: pc(box.w, within.w),
    height: pc(box.h, within.h),
  });
}

export class ScreenText {
  // layer: the element over the canvas that holds the rows; live: the
  // polite live region; canvas: what the layer covers; clock: the page's
  // time and timers ({now, setTimeout, clearTimeout}), by which the pages
  // are looked at. The options: onItem(index, count, cell), called when a
  // menu's item is activated (a screen reader's activation): the item's
  // index from the top, of count, and its first cell inside the frame
  // {x, y} (0-based, on the 80 by 25 screen); field: the program's field, whose first focus
  // the first sentence waits for (a screen reader tells the live region of
  // the element it is on only).
  constructor(layer, live, canvas, clock, { onItem = null, field = null } = {}) {
    this.layer = layer;
    this.live = live;
    this.canvas = canvas;
    this.clock = clock;
    this.onItem = onItem;
    this.doc = layer.ownerDocument;
    this.pacer = new Pacer(LOOK_MS, clock, () => this.look());
    // The rows as drawn, shade and frames included, for the pointer's
    // selection: each keeps its one Text node, whose data is changed.
    this.rows = [];
    for (let y = 0; y < ROWS; ++y) {
      const r = this.doc.createElement('div');
      r.append(this.doc.createTextNode(' '.repeat(COLS)));
      layer.append(r);
      this.rows.push(r);
    }
    layer.setAttribute('aria-hidden', 'true');
    // The windows as read, over the same place.
    this.read = this.doc.createElement('div');
    this.read.id = 'screen-read';
    this.read.lang = layer.lang;
    layer.after(this.read);
    this.read.addEventListener('click', (e) => {
      const o = e.target.closest?.('[data-item]');
      if (o && this.onItem)
        this.onItem(Number(o.dataset.item), o.parentNode.children.length, {
          x: Number(o.dataset.x),
          y: Number(o.dataset.y),
        });
    });
    this.shown = new Map(); // a part's key -> {el, part}
    // Sentences wait for the field's first focus, and a moment after it.
    this.held = field ? [] : null;
    if (field) {
      const go = () => {
        const held = this.held;
        this.held = null;
        if (held && held.length) this.say(held.join(' \n'));
      };
      field.addEventListener('focus', () => clock.setTimeout(go, FIRST_SAY_MS), { once: true });
      // A key typed: the user is there already (and told first what was
      // there before the key).
      field.addEventListener('keydown', go, { once: true });
      field.addEventListener('beforeinput', go, { once: true });
      // Not focused at all (the panel took the keys): told all the same.
      clock.setTimeout(go, HOLD_MAX_MS);
    }
    this.reset();
    this.cell = { w: 9, h: 16 };
    this.origin = { x: 0, y: 0 };
    new this.doc.defaultView.ResizeObserver(() => this.fit()).observe(canvas);
  }

  // A new program: a blank page, nothing told yet.
  reset() {
    this.page = new Uint8Array(PAGE_BYTES);
    this.cursor = { x: 0, y: 0, visible: false };
    this.seen = new Uint8Array(PAGE_BYTES);
    this.memo = { bar: null, tenths: 0, item: null };
    const blank = ' '.repeat(COLS);
    for (const r of this.rows) if (r.firstChild.data !== blank) r.firstChild.data = blank;
    for (const { el } of this.shown.values()) el.remove();
    this.shown.clear();
  }

  // The program's latest page and cursor.
  set(page, cursor) {
    this.page = page;
    this.cursor = { x: cursor.x, y: cursor.y, visible: !!cursor.visible };
    this.pacer.ask();
  }

  // The rows brought up to date and the changes told (by the pacer).
  look() {
    const page = this.page;
    const fitRows = [];
    for (let y = 0; y < ROWS; ++y) {
      const t = rowText(page, y);
      const node = this.rows[y].firstChild;
      if (node.data !== t) {
        node.data = t;
        fitRows.push(this.rows[y]);
      }
    }
    this.scale(fitRows);
    this.showRead(page);
    const said = describe(this.seen, page, this.cursor, this.memo);
    this.seen = page.slice();
    if (!said.length) return;
    if (this.held) this.held.push(...said);
    else this.say(said.join(' \n'));
  }

  // The windows as read brought up to date: a part kept while it stays,
  // only its text (or its item's mark) changed; new parts added in reading
  // order, gone ones taken away.
  showRead(page) {
    const parts = readModel(page).filter((p) => p.kind !== 'outside' || p.text);
    const keys = new Set(parts.map((p) => p.key));
    for (const [key, e] of this.shown)
      if (!keys.has(key)) {
        e.el.remove();
        this.shown.delete(key);
      }
    let before = null;
    for (const part of parts) {
      let e = this.shown.get(part.key);
      if (!e) {
        e = { el: this.make(part), part: null };
        this.shown.set(part.key, e);
      }
      this.update(e, part);
      e.part = part;
      const at = before ? before.nextSibling : this.read.firstChild;
      if (at !== e.el) this.read.insertBefore(e.el, at);
      before = e.el;
    }
  }

  // A part's element, placed over its cells (in per cent of the screen,
  // so that a new size moves it along).
  make(part) {
    const doc = this.doc;
    const el = doc.createElement('div');
    el.className = 'part';
    place(el, part.box, { x: 0, y: 0, w: COLS, h: ROWS });
    if (part.kind === 'menu') {
      el.setAttribute('role', 'listbox');
      part.items.forEach((it, i) => {
        const o = doc.createElement('div');
        o.setAttribute('role', 'option');
        o.dataset.item = String(i);
        o.dataset.x = String(it.box.x);
        o.dataset.y = String(it.box.y);
        o.append(doc.createTextNode(''));
        place(o, it.box, part.box);
        el.append(o);
      });
    } else {
      // (A bar's window is its text: the live region tells its tenths, once
      // each; a progress bar's value would be told again by the screen
      // reader.)
      el.append(doc.createTextNode(''));
    }
    return el;
  }

  update(e, part) {
    const old = e.part;
    const el = e.el;
    if (part.kind === 'menu') {
      if (!old || old.text !== part.text) el.setAttribute('aria-label', part.text);
      part.items.forEach((it, i) => {
        const o = el.children[i];
        if (!old || old.items[i]?.text !== it.text) o.firstChild.data = it.text;
        const on = String(i === part.selected);
        if (o.getAttribute('aria-selected') !== on) o.setAttribute('aria-selected', on);
      });
      return;
    }
    if (!old || old.text !== part.text) el.firstChild.data = part.text;
  }

  // The menu's items now, for the pointer: [{index, text, selected, box}]
  // with the boxes in CSS pixels as cellBox gives them; [] without a menu.
  items() {
    const menu = readModel(this.page).find((p) => p.kind === 'menu');
    if (!menu) return [];
    return menu.items.map((it, index) => {
      const a = this.cellBox(it.box.x, it.box.y),
        b = this.cellBox(it.box.x + it.box.w - 1, it.box.y);
      return {
        index,
        text: it.text,
        selected: index === menu.selected,
        box: { left: a.left, top: a.top, width: b.left + b.width - a.left, height: a.height },
      };
    });
  }

  // Adds a sentence to the live region (a new element, so that the same
  // words twice, such as a letter typed again, are told twice).
  say(text) {
    const p = this.doc.createElement('p');
    p.textContent = text;
    this.live.replaceChildren(p);
  }

  // The text of the screen now (for copying).
  text() {
    return pageText(this.page);
  }

  // The layer laid over the canvas, its rows the cells' height and each
  // row stretched or squeezed to the cells' width (the browser's monospace
  // font is not 9 by 16).
  fit() {
    const c = this.canvas;
    const w = c.offsetWidth,
      h = c.offsetHeight;
    if (!w || !h) return;
    const s = this.layer.style;
    s.left = c.offsetLeft + 'px';
    s.top = c.offsetTop + 'px';
    s.width = w + 'px';
    s.height = h + 'px';
    this.cell = { w: w / COLS, h: h / ROWS };
    this.origin = { x: c.offsetLeft, y: c.offsetTop };
    s.fontSize = (this.cell.h * 0.8).toFixed(2) + 'px';
    s.lineHeight = this.cell.h + 'px';
    Object.assign(this.read.style, { left: s.left, top: s.top, width: s.width, height: s.height });
    this.scale(this.rows);
  }

  scale(rows) {
    const want = this.cell.w * COLS;
    for (const r of rows) r.style.transform = '';
    const widths = rows.map((r) => r.offsetWidth);
    rows.forEach((r, i) => {
      if (widths[i]) r.style.transform = 'scaleX(' + (want / widths[i]).toFixed(4) + ')';
    });
  }

  // Where a cell is, in CSS pixels from the layer's parent (as of the last
  // change of the canvas's size: no layout is read here).
  cellBox(x, y) {
    const o = this.origin;
    return { left: o.x + x * this.cell.w, top: o.y + y * this.cell.h, width: this.cell.w, height: this.cell.h };
  }
}
