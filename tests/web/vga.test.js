// SPDX-License-Identifier: MIT
// The VGA text screen's image (console/web/site/vga.js) in node, without a
// browser: the ninth column of each of the 256 characters, and the cursor
// moving to another cell while no cell changes, erased from the old one.
// Exits 0 when every check passed, 1 on a failure.
'use strict';

const path = require('path');

const ROOT = path.resolve(__dirname, '..', '..');
const { check, run } = require('./node_check');

async function main() {
  const vga = await import(path.join(ROOT, 'console', 'web', 'site', 'vga.js'));
  const { VgaScreen, COLS, ROWS, CELL_W, CELL_H, WIDTH, COLOURS, CURSOR_FIRST, CURSOR_LAST } = vga;
  const blankPage = (attr) => {
    const p = new Uint8Array(COLS * ROWS * 2);
    for (let n = 0; n < COLS * ROWS; ++n) p[2 * n + 1] = attr;
    return p;
  };
  const px = (s, x, y) => s.pixels[y * WIDTH + x];

  // Column 9: a font whose every glyph lights its eighth column alone, so
  // that the ninth is lit exactly where it repeats the eighth: C0h..DFh,
  // the line-drawing characters, from the first to the last.
  {
    const font = new Uint8Array(4096).fill(0x01);
    const s = new VgaScreen(font);
    const page = blankPage(0x1f); // white on blue
    for (let ch = 0; ch < 256; ++ch) page[2 * ch] = ch; // the first 256 cells
    s.set(page, { x: 0, y: 24, visible: false });
    s.frame(0);
    const fg = COLOURS[15],
      bg = COLOURS[1];
    for (let ch = 0; ch < 256; ++ch) {
      const x0 = (ch % COLS) * CELL_W,
        y0 = Math.floor(ch / COLS) * CELL_H;
      const wide = ch >= 0xc0 && ch <= 0xdf;
      let ok = true;
      for (let r = 0; r < CELL_H; ++r) {
        ok = ok && px(s, x0 + 7, y0 + r) === fg && px(s, x0 + 8, y0 + r) === (wide ? fg : bg);
      }
      check(
        ok,
        'character ' + ch.toString(16) + 'h: column 9 ' + (wide ? 'should repeat column 8' : 'should stay blank'),
      );
    }
  }

  // The cursor moved straight up or down, or sideways, on a page that does
  // not change: drawn in its new cell, erased from the old, and both rows
  // reported for the canvas.
  {
    const font = new Uint8Array(4096); // blank glyphs: only the cursor lights a pixel
    const attr = 0x1e; // yellow on blue: the cursor in yellow
    const fg = COLOURS[14],
      bg = COLOURS[1];
    const cursorAt = (s, x, y) => {
      let on = true;
      for (let r = CURSOR_FIRST; r <= CURSOR_LAST; ++r)
        for (let i = 0; i < CELL_W; ++i) on = on && px(s, x * CELL_W + i, y * CELL_H + r) === fg;
      return on;
    };
    const cellBlank = (s, x, y) => {
      for (let r = 0; r < CELL_H; ++r)
        for (let i = 0; i < CELL_W; ++i) if (px(s, x * CELL_W + i, y * CELL_H + r) !== bg) return false;
      return true;
    };
    const moves = [
      ['down', [5, 10], [5, 11]],
      ['up', [5, 10], [5, 9]],
      ['right', [5, 10], [6, 10]],
      ['down and left', [5, 10], [4, 12]],
    ];
    for (const [what, from, to] of moves) {
      const s = new VgaScreen(font);
      const page = blankPage(attr);
      s.set(page, { x: from[0], y: from[1], visible: true });
      s.frame(0);
      check(cursorAt(s, from[0], from[1]), what + ': the cursor is not drawn where it starts');
      s.set(page, { x: to[0], y: to[1], visible: true });
      const rows = s.frame(1); // the same phase of the cursor's blink
      check(cursorAt(s, to[0], to[1]), what + ': the cursor is not drawn in its new cell');
      check(cellBlank(s, from[0], from[1]), what + ': the cursor is left in its old cell');
      const lo = Math.min(from[1], to[1]),
        hi = Math.max(from[1], to[1]);
      check(
        rows && rows.y0 <= lo && rows.y1 >= hi,
        what + ': rows ' + JSON.stringify(rows) + ' leave out a cursor row',
      );
    }
  }

  // The blinking, by the time the drawing passes in, frame by frame of a
  // VGA's 70.086 Hz: the cursor on for 16 frames and off for 16, characters
  // with the blink bit shown for 32 and hidden for 32, from time 0. Each
  // frame is looked at in its middle, clear of the rounding at its edges;
  // 512 frames, so that a rate off by a tenth of a hertz shows too.
  {
    const FRAME = 1000 / 70.086;
    const font = new Uint8Array(4096).fill(0xff); // every glyph lit whole
    const cases = [
      // [what, attribute, cursor visible, the pixel looked at, lit colour, frames on and off]
      ['the cursor', 0x10, true, [0, CURSOR_FIRST], COLOURS[0], 16],
      ['a blinking character', 0x9e, false, [4, 4], COLOURS[14], 32],
    ];
    for (const [what, attr, visible, [x, y], lit, period] of cases) {
      const s = new VgaScreen(what === 'the cursor' ? new Uint8Array(4096) : font);
      const page = blankPage(attr);
      s.set(page, { x: 0, y: 0, visible });
      const wrong = [];
      for (let n = 0; n < 512; ++n) {
        s.frame((n + 0.5) * FRAME);
        const on = px(s, x, y) === lit;
        if (on !== (Math.floor(n / period) % 2 === 0)) wrong.push(n);
      }
      check(
        !wrong.length,
        what +
          ' should be on for ' +
          period +
          ' frames and off for ' +
          period +
          ': wrong at frames ' +
          wrong.join(', '),
      );
    }
  }
}

run(main);
