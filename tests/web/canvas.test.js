// SPDX-License-Identifier: MIT
// What the canvas shows, VGA pixel for VGA pixel (at a whole factor), against a rendering of the page
// (gubTest.page()) made here from the font table and the VGA palette: 9x16
// cells, column 9 repeating column 8 for C0h..DFh, backgrounds 0..7. The
// cursor cell is left out there and checked on its own: its rows 13 and 14
// in the cell's colour, on and off every 16 VGA frames.
'use strict';

const fs = require('fs');
const path = require('path');
const h = require('./harness');

const kind = h.browserKind();
const FONT = fs.readFileSync(path.join(h.SITE, 'vga16-cp866.bin'));
const PALETTE = [
  [0x00, 0x00, 0x00],
  [0x00, 0x00, 0xaa],
  [0x00, 0xaa, 0x00],
  [0x00, 0xaa, 0xaa],
  [0xaa, 0x00, 0x00],
  [0xaa, 0x00, 0xaa],
  [0xaa, 0x55, 0x00],
  [0xaa, 0xaa, 0xaa],
  [0x55, 0x55, 0x55],
  [0x55, 0x55, 0xff],
  [0x55, 0xff, 0x55],
  [0x55, 0xff, 0xff],
  [0xff, 0x55, 0x55],
  [0xff, 0x55, 0xff],
  [0xff, 0xff, 0x55],
  [0xff, 0xff, 0xff],
];
const HALF_BLINK_MS = (16 * 1000) / 70.086;

// The colour of pixel (px, py) of a cell showing ch in attr.
function pixel(ch, attr, px, py) {
  const row = FONT[ch * 16 + py];
  const bit = px < 8 ? (row >> (7 - px)) & 1 : ch >= 0xc0 && ch <= 0xdf ? row & 1 : 0;
  return PALETTE[bit ? attr & 15 : (attr >> 4) & 7];
}

// The cursor's cell with the cursor on, as the sampler in the page reads
// it (RGBA of each VGA pixel).
function cursorCell(p, cursor) {
  const ch = p[2 * (cursor.y * 80 + cursor.x)],
    attr = p[2 * (cursor.y * 80 + cursor.x) + 1];
  const fg = PALETTE[attr & 15],
    out = [];
  for (let py = 0; py < 16; ++py)
    for (let px = 0; px < 9; ++px) out.push(...(py === 13 || py === 14 ? fg : pixel(ch, attr, px, py)), 255);
  return out;
}

// The canvas at a whole factor (a window where one fits: 1440x900 gives
// 2), read back at the centre of each VGA pixel: 720x400 RGBA.
const VIEW = { width: 1440, height: 900, deviceScaleFactor: 1 };
async function canvasPixels(page) {
  const b64 = await page.evaluate(() => {
    const c = document.getElementById('vga');
    const k = c.width / 720;
    if (k !== Math.floor(k) || c.height !== 400 * k) return null;
    const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
    const out = new Uint8Array(720 * 400 * 4);
    for (let y = 0; y < 400; ++y)
      for (let x = 0; x < 720; ++x) {
        const i = 4 * ((y * k + (k >> 1)) * c.width + x * k + (k >> 1));
        out.set(d.subarray(i, i + 4), 4 * (y * 720 + x));
      }
    let s = '';
    for (let i = 0; i < out.length; i += 0x8000) s += String.fromCharCode.apply(null, out.subarray(i, i + 0x8000));
    return btoa(s);
  });
  h.check(b64 !== null, 'the canvas is at no whole factor');
  return Buffer.from(b64, 'base64');
}

// Differences between the canvas and the rendering of the page it shows,
// the cursor's cell aside.
async function compare(page, what) {
  const { page: p, cursor } = await h.state(page);
  const img = await canvasPixels(page);
  const bad = [];
  for (let cy = 0; cy < 25; ++cy)
    for (let cx = 0; cx < 80; ++cx) {
      if (cursor.visible && cx === cursor.x && cy === cursor.y) continue;
      const ch = p[2 * (cy * 80 + cx)],
        attr = p[2 * (cy * 80 + cx) + 1];
      for (let py = 0; py < 16; ++py)
        for (let px = 0; px < 9; ++px) {
          const want = pixel(ch, attr, px, py);
          const i = 4 * ((cy * 16 + py) * 720 + cx * 9 + px);
          if (img[i] !== want[0] || img[i + 1] !== want[1] || img[i + 2] !== want[2])
            bad.push('cell ' + cx + ',' + cy + ' pixel ' + px + ',' + py);
        }
    }
  h.check(bad.length === 0, what + ': ' + bad.length + ' pixels differ, first ' + bad.slice(0, 4).join('; '));
}

h.cases([
  [
    'the canvas is the page drawn as a VGA text screen, at three screens',
    () =>
      h.withPage(kind, async (page) => {
        await page.setViewport(VIEW);
        await h.shows(page, 'welcome');
        await compare(page, 'the welcome');
        await h.press(page, 'x');
        await h.shows(page, 'name:');
        await h.type(page, 'five.txt');
        await h.shows(page, 'name:five.txt');
        await compare(page, 'the name field');
        await h.press(page, 'Enter');
        await h.shows(page, 'banner:');
        await h.type(page, '5');
        await h.press(page, 'Enter');
        await h.shows(page, 'note:5');
        await h.press(page, 'x');
        await h.shows(page, 'menu:5,15,0');
        await compare(page, 'the menu');
      }),
  ],

  [
    'the cursor: rows 13 and 14 of its cell, blinking every 16 VGA frames',
    () =>
      h.withPage(kind, async (page) => {
        await page.setViewport(VIEW);
        await h.pastWelcome(page);
        await h.shows(page, 'name:');
        await h.type(page, 'ab');
        const { page: p, cursor } = await h.shows(page, 'name:ab');
        // The cell's pixels, sampled at every animation frame with its time,
        // for 1.5 s and until both states were seen (a minute at most: frames
        // come seldom on a loaded machine).
        const samples = await page.evaluate(
          (x, y, on) =>
            new Promise((resolve) => {
              const c = document.getElementById('vga'),
                ctx = c.getContext('2d'),
                k = c.width / 720;
              const out = [];
              const t0 = performance.now();
              const seen = new Set();
              // The cell at the centre of each of its VGA pixels.
              const cell = () => {
                const d = ctx.getImageData(x * 9 * k, y * 16 * k, 9 * k, 16 * k).data,
                  px = [];
                for (let py = 0; py < 16; ++py)
                  for (let qx = 0; qx < 9; ++qx) {
                    const i = 4 * ((py * k + (k >> 1)) * 9 * k + qx * k + (k >> 1));
                    px.push(d[i], d[i + 1], d[i + 2], d[i + 3]);
                  }
                return px;
              };
              const tick = (t) => {
                const px = cell();
                out.push({ t, px });
                seen.add(px.join() === on);
                if ((t - t0 < 1500 || seen.size < 2) && t - t0 < 60000) requestAnimationFrame(tick);
                else resolve(out);
              };
              requestAnimationFrame(tick);
            }),
          cursor.x,
          cursor.y,
          cursorCell(p, cursor).join(),
        );
        const ch = p[2 * (cursor.y * 80 + cursor.x)],
          attr = p[2 * (cursor.y * 80 + cursor.x) + 1];
        const fg = PALETTE[attr & 15];
        const states = samples.map((s) => {
          let on = true,
            off = true;
          for (let py = 0; py < 16; ++py)
            for (let px = 0; px < 9; ++px) {
              const i = 4 * (py * 9 + px);
              const got = [s.px[i], s.px[i + 1], s.px[i + 2]];
              const glyph = pixel(ch, attr, px, py);
              const under = py === 13 || py === 14 ? fg : glyph;
              if (got.join() !== under.join()) on = false;
              if (got.join() !== glyph.join()) off = false;
            }
          h.check(
            on || off,
            'at ' + s.t.toFixed(0) + ' ms the cursor cell is neither the glyph nor the glyph with rows 13-14',
          );
          return { t: s.t, on };
        });
        h.check(states.some((s) => s.on) && states.some((s) => !s.on), 'the cursor never blinked');
        // The cursor is on in the first 16 VGA frames of every 32, counted
        // from the page's time origin: each frame shows the state of some
        // moment between the frame before (drawn before this one was looked
        // at) and a little after its own time. However seldom the frames
        // come, a cursor turning at other moments is caught.
        const half = (t) => Math.floor(t / HALF_BLINK_MS);
        const AHEAD = 50;
        for (let i = 0; i < states.length; ++i) {
          const from = i > 0 ? states[i - 1].t : states[i].t - AHEAD,
            to = states[i].t + AHEAD;
          const either = half(from) !== half(to);
          const want = half(states[i].t) % 2 === 0;
          h.check(
            either || states[i].on === want,
            'at ' +
              states[i].t.toFixed(1) +
              ' ms the cursor is ' +
              (states[i].on ? 'on' : 'off') +
              ', where one turning every ' +
              HALF_BLINK_MS.toFixed(1) +
              ' ms is ' +
              (want ? 'on' : 'off'),
          );
        }
      }),
  ],
]);
