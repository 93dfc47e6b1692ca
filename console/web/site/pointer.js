// SPDX-License-Identifier: MIT
// The pointer's decisions, on the events' fields alone (no DOM, so that
// tests run them anywhere): the cell of the 80x25 screen under a point,
// whether a touch was a tap, how many steps of the wheel an event is, and
// from the program's page whether its menu is shown and where.
import { COLS, ROWS } from './screen_size.js';

// The cell under the point (clientX, clientY) of a screen drawn in rect
// (its client rectangle: left, top, width, height, in the same CSS pixels
// as the point, whatever the zoom and the device's pixels), or null when
// the point is off the screen.
export function cellAt(rect, clientX, clientY) {
  if (!(rect.width > 0 && rect.height > 0)) return null;
  const x = Math.floor(((clientX - rect.left) * COLS) / rect.width);
  const y = Math.floor(((clientY - rect.top) * ROWS) / rect.height);
  return x >= 0 && x < COLS && y >= 0 && y < ROWS ? { x, y } : null;
}

// The program's name of a pointer event's button (0, 1, 2), or null for
// the others (back, forward, a pen's eraser).
export function buttonName(button) {
  return ['left', 'middle', 'right'][button] ?? null;
}

export const TAP_MS = 500; // a touch held this long or longer is no tap

// Whether a touch that went down at `down` and up at `up` ({clientX,
// clientY, t}: t in ms of one clock) on a screen drawn in rect is a tap:
// shorter than TAP_MS and moved less than one cell each way.
export function isTap(rect, down, up) {
  const w = rect.width / COLS,
    h = rect.height / ROWS;
  return up.t - down.t < TAP_MS && Math.abs(up.clientX - down.clientX) < w && Math.abs(up.clientY - down.clientY) < h;
}

// The wheel's steps, one per notch of a mouse's wheel. A wheel event of a
// notch's size or more (a mouse's) is as many steps as notches, at least
// one; the small ones of a touchpad or a smooth wheel add up until they
// make a notch, the sum begun afresh when they turn or pause.
const NOTCH = [100, 3, 1]; // a notch by deltaMode: pixels, lines, pages
const SMALL = [40, 1, 1]; // below this an event is a fraction of a notch
export const WHEEL_PAUSE_MS = 300;

export class WheelSteps {
  constructor() {
    this.sum = 0;
    this.last = -Infinity;
  }

  // The signed steps of an event (deltaY, deltaMode) at time now (ms):
  // negative up, positive down, 0 for none yet.
  steps(deltaY, deltaMode, now) {
    const mode = deltaMode in NOTCH ? deltaMode : 0;
    const paused = now - this.last >= WHEEL_PAUSE_MS;
    this.last = now;
    if (!deltaY) return 0;
    if (Math.abs(deltaY) >= SMALL[mode]) {
      this.sum = 0;
      return Math.sign(deltaY) * Math.max(1, Math.round(Math.abs(deltaY) / NOTCH[mode]));
    }
    if (paused || Math.sign(this.sum) === -Math.sign(deltaY)) this.sum = 0;
    this.sum += deltaY / NOTCH[mode];
    const n = Math.trunc(this.sum);
    this.sum -= n;
    return n;
  }
}

// ---- The program's screens, from its page -----------------------------------

// The menu "Посчитать еще раз?": its window's frame (cells, edges included)
// and its items ДА and НЕТ as the program draws them, code page 866.
export const MENU = Object.freeze({ x1: 26, y1: 9, x2: 49, y2: 12 });
const blanks = (n) => Array(n).fill(0x20);
const ITEMS = [
  [...blanks(10), 0x84, 0x80, ...blanks(10)], // ДА
  [...blanks(10), 0x8d, 0x85, 0x92, ...blanks(9)], // НЕТ
];

// Whether the page (4000 bytes, character then attribute per cell) shows
// the menu: its two items in their places inside its frame.
export function menuShown(page) {
  return ITEMS.every((item, i) => item.every((c, k) => page[2 * ((MENU.y1 + 1 + i) * COLS + MENU.x1 + 1 + k)] === c));
}

// Whether a cell is on the menu's window.
export function onMenu(cell) {
  return !!cell && cell.x >= MENU.x1 && cell.x <= MENU.x2 && cell.y >= MENU.y1 && cell.y <= MENU.y2;
}
