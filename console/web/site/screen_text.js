// SPDX-License-Identifier: MIT
// The screen as text: the 25 rows through code page 866 in a layer over the
// canvas (read by screen readers, selected with the pointer, copied), and a
// polite live region that says once what a sighted user notices change: a
// new window's text, the menu item the bar moves to, a typed character as
// it echoes, the bar's progress in tenths. The pages are looked at a few
// times a second at most, so that a long count costs next to nothing here.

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

// The blocks of a bar that fills a window's first row from the left.
function blocks(page, w) {
  let n = 0;
  while (w.x1 + 1 + n < w.x2 && ch(page, w.x1 + 1 + n, w.y1 + 1) === BLOCK) ++n;
  return n;
}

// What a listener is told when the page goes from `before` to `after`
// (and the cursor to `cursor`): a list of sentences, empty when nothing worth saying
// changed. `memo` keeps the bar's last tenth told between calls.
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

  // A character typed or rubbed out where the cursor is.
  const [ex, ey] = where(changed[0]);
  if (changed.length === 1 && cursor.visible && ey === cursor.y && (ex === cursor.x || ex === cursor.x - 1)) {
    const n = changed[0];
    const c = TEXT[after[2 * n]],
      was = TEXT[before[2 * n]];
    if (c !== ' ' || was !== ' ') return [c !== ' ' ? c : was];
  }

  // Only attributes changed inside one window: its bar moved to an item.
  if (changed.every((n) => before[2 * n] === after[2 * n])) {
    const area = (o) => (o.x2 - o.x1) * (o.y2 - o.y1);
    const w = wins.filter((o) => changed.every((n) => inside(o, ...where(n)))).sort((a, b) => area(a) - area(b))[0];
    const y = w ? highlighted(after, w) : -1;
    if (y >= 0) return [tidy(rowText(after, y).slice(w.x1 + 1, w.x2))];
  }

  // New windows (their corner changed), outer ones first, with their text
  // and the item their bar is on.
  const changedSet = new Set(changed);
  const fresh = wins.filter((w) => changedSet.has(w.y1 * COLS + w.x1));
  const out = [];
  for (const w of fresh) {
    const t = windowText(after, w, wins);
    if (t) out.push(t);
    const y = highlighted(after, w);
    if (y >= 0) out.push(tidy(rowText(after, y).slice(w.x1 + 1, w.x2)));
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

export class ScreenText {
  // layer: the element over the canvas that holds the rows; live: the
  // polite live region; canvas: what the layer covers; clock: the page's
  // time and timers ({now, setTimeout, clearTimeout}), by which the pages
  // are looked at.
  constructor(layer, live, canvas, clock) {
    this.layer = layer;
    this.live = live;
    this.canvas = canvas;
    this.doc = layer.ownerDocument;
    this.pacer = new Pacer(LOOK_MS, clock, () => this.look());
    this.rows = [];
    for (let y = 0; y < ROWS; ++y) {
      const r = this.doc.createElement('div');
      r.textContent = ' '.repeat(COLS);
      layer.append(r);
      this.rows.push(r);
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
    this.memo = { bar: null, tenths: 0 };
    for (const r of this.rows) r.textContent = ' '.repeat(COLS);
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
      if (this.rows[y].textContent !== t) {
        this.rows[y].textContent = t;
        fitRows.push(this.rows[y]);
      }
    }
    this.scale(fitRows);
    const said = describe(this.seen, page, this.cursor, this.memo);
    this.seen = page.slice();
    if (said.length) this.say(said.join(' \n'));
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
