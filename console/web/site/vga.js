// SPDX-License-Identifier: MIT
// The VGA text screen in memory: the page's cells and the cursor drawn into
// an image of palette colours (its sizes in screen_size.js), the way a PC's
// text mode shows them (blinking characters and the underline cursor
// included), for the time the drawing passes in. No DOM here: the drawing
// on the canvas takes the image from it, and tests can run it anywhere.
import { COLS, ROWS, CELL_W, CELL_H, WIDTH, HEIGHT, PAGE_BYTES } from './screen_size.js';

export { COLS, ROWS, CELL_W, CELL_H, WIDTH, HEIGHT };

// The sixteen colours of a VGA's text mode (as a CGA showed them).
export const PALETTE = [
  0x000000, 0x0000aa, 0x00aa00, 0x00aaaa, 0xaa0000, 0xaa00aa, 0xaa5500, 0xaaaaaa, 0x555555, 0x5555ff, 0x55ff55,
  0x55ffff, 0xff5555, 0xff55ff, 0xffff55, 0xffffff,
];
// A VGA's frame rate: the cursor turns on or off every 16 frames,
// characters with the blink bit every 32.
const FRAME_MS = 1000 / 70.086;
export const CURSOR_MS = 16 * FRAME_MS,
  BLINK_MS = 32 * FRAME_MS;
// The rows of a visible cursor: the underline of a PC's text mode.
export const CURSOR_FIRST = 13,
  CURSOR_LAST = 14;

// Palette entries as pixels of an RGBA image (bytes in memory order).
const little = new Uint8Array(new Uint32Array([1]).buffer)[0] === 1;
export const COLOURS = PALETTE.map((c) => {
  const r = c >> 16,
    g = (c >> 8) & 255,
    b = c & 255;
  return little ? ((255 << 24) | (b << 16) | (g << 8) | r) >>> 0 : ((r << 24) | (g << 16) | (b << 8) | 255) >>> 0;
});

// Whether column 9 of a cell repeats column 8: the line-drawing characters
// C0h..DFh, so that their lines join across cells.
export function wideGlyph(ch) {
  return ch >= 0xc0 && ch <= 0xdf;
}

export class VgaScreen {
  // font: 4096 bytes, 256 glyphs of 16 rows in code page 866 order.
  constructor(font) {
    this.font = font;
    this.pixels = new Uint32Array(WIDTH * HEIGHT); // RGBA, row after row
    this.wanted = new Uint8Array(PAGE_BYTES); // the page last set
    this.wantedCursor = { x: 0, y: 0, visible: false };
    this.drawn = new Uint8Array(PAGE_BYTES); // the page in the image
    this.drawnCursor = { x: 0, y: 0, visible: false, on: false };
    this.drawnBlink = false;
    this.allDirty = true;
  }

  // A new page (4000 bytes: character then attribute per cell) and cursor.
  set(page, cursor) {
    this.wanted = page;
    this.wantedCursor = { x: cursor.x, y: cursor.y, visible: !!cursor.visible };
  }

  // Everything to be drawn anew at the next frame (a new program).
  reset() {
    this.wanted = new Uint8Array(PAGE_BYTES);
    this.wantedCursor = { x: 0, y: 0, visible: false };
    this.allDirty = true;
  }

  drawCell(n, blinkOff) {
    const ch = this.drawn[2 * n],
      attr = this.drawn[2 * n + 1];
    const bg = COLOURS[(attr >> 4) & 7];
    const fg = attr & 0x80 && blinkOff ? bg : COLOURS[attr & 15];
    const x0 = (n % COLS) * CELL_W,
      y0 = Math.floor(n / COLS) * CELL_H;
    const wide = wideGlyph(ch);
    const pixels = this.pixels;
    for (let r = 0; r < CELL_H; ++r) {
      const bits = this.font[ch * 16 + r];
      let p = (y0 + r) * WIDTH + x0;
      for (let b = 7; b >= 0; --b) pixels[p++] = (bits >> b) & 1 ? fg : bg;
      pixels[p] = wide && bits & 1 ? fg : bg;
    }
  }

  drawCursor(x, y) {
    const attr = this.drawn[2 * (y * COLS + x) + 1];
    const fg = COLOURS[attr & 15];
    for (let r = CURSOR_FIRST; r <= CURSOR_LAST; ++r) {
      const p = (y * CELL_H + r) * WIDTH + x * CELL_W;
      for (let i = 0; i < CELL_W; ++i) this.pixels[p + i] = fg;
    }
  }

  // Brings the image up to date for the time `now` (ms); returns the rows
  // of cells that changed, {y0, y1}, or null when none did.
  frame(now) {
    const blinkOff = Math.floor(now / BLINK_MS) % 2 === 1;
    const cursorOn = this.wantedCursor.visible && Math.floor(now / CURSOR_MS) % 2 === 0;
    const wanted = this.wanted,
      drawn = this.drawn;
    let y0 = ROWS,
      y1 = -1;
    const mark = (n) => {
      const y = Math.floor(n / COLS);
      if (y < y0) y0 = y;
      if (y > y1) y1 = y;
    };
    for (let n = 0; n < COLS * ROWS; ++n) {
      const changed = this.allDirty || drawn[2 * n] !== wanted[2 * n] || drawn[2 * n + 1] !== wanted[2 * n + 1];
      const blinking = blinkOff !== this.drawnBlink && wanted[2 * n + 1] & 0x80;
      if (!changed && !blinking) continue;
      drawn[2 * n] = wanted[2 * n];
      drawn[2 * n + 1] = wanted[2 * n + 1];
      this.drawCell(n, blinkOff);
      mark(n);
    }
    this.drawnBlink = blinkOff;
    const c = this.wantedCursor,
      d = this.drawnCursor;
    if (d.on && (!cursorOn || d.x !== c.x || d.y !== c.y || y1 >= 0)) {
      this.drawCell(d.y * COLS + d.x, blinkOff); // the cell without the cursor
      mark(d.y * COLS + d.x);
      d.on = false;
    }
    if (cursorOn && (!d.on || y1 >= 0)) {
      this.drawCursor(c.x, c.y);
      mark(c.y * COLS + c.x);
      d.on = true;
    }
    d.x = c.x;
    d.y = c.y;
    d.visible = c.visible;
    this.allDirty = false;
    return y1 >= 0 ? { y0, y1 } : null;
  }
}
