// SPDX-License-Identifier: MIT
// The screen at the sizes visitors use, from a phone to a 4K monitor, seen
// in screenshots in device pixels: wholly in the window and at least three
// quarters of the largest 720:400 rectangle the window holds; the canvas on
// whole device pixels with a backing store of its size; at a whole factor
// wherever one that large fits (and then only the sixteen colours); and at
// every size every device pixel what a rendering of the page made here
// gives (from the font table and the palette), scaled by the area each VGA
// pixel covers, mixed in linear light. The panel's "whole pixels" control,
// remembered across a reload.
//
// Firefox emulates no device pixel ratio over WebDriver BiDi in every
// version, nor touch: sizes whose ratio it does not take are left out there,
// saying so.
'use strict';

const fs = require('fs');
const path = require('path');
const h = require('./harness');
const { decodePng } = require('./png');

const kind = h.browserKind();
const FONT = fs.readFileSync(path.join(h.SITE, 'vga16-cp866.bin'));
const PALETTE = [
  0x000000, 0x0000aa, 0x00aa00, 0x00aaaa, 0xaa0000, 0xaa00aa, 0xaa5500, 0xaaaaaa, 0x555555, 0x5555ff, 0x55ff55,
  0x55ffff, 0xff5555, 0xff55ff, 0xffff55, 0xffffff,
];
const BAR_H = 44;

// The page as a 720x400 VGA image: RGB bytes.
function render(p) {
  const img = new Uint8Array(720 * 400 * 3);
  for (let y = 0; y < 400; ++y)
    for (let x = 0; x < 720; ++x) {
      const cell = Math.floor(y / 16) * 80 + Math.floor(x / 9);
      const ch = p[2 * cell],
        attr = p[2 * cell + 1];
      const row = FONT[ch * 16 + (y % 16)],
        px = x % 9;
      const bit = px < 8 ? (row >> (7 - px)) & 1 : ch >= 0xc0 && ch <= 0xdf ? row & 1 : 0;
      const c = PALETTE[bit ? attr & 15 : (attr >> 4) & 7];
      img.set([c >> 16, (c >> 8) & 255, c & 255], 3 * (y * 720 + x));
    }
  return img;
}

const lin = [];
for (let v = 0; v < 256; ++v) lin.push(v / 255 <= 0.04045 ? v / 255 / 12.92 : Math.pow((v / 255 + 0.055) / 1.055, 2.4));
const srgb = (l) => 255 * (l <= 0.0031308 ? l * 12.92 : 1.055 * Math.pow(l, 1 / 2.4) - 0.055);

// The VGA pixels under device pixel j of n along an axis of 720 or 400:
// [index, share of the device pixel] pairs.
function under(j, n, size) {
  const f = n / size,
    a = j / f,
    b = (j + 1) / f,
    out = [];
  for (let i = Math.floor(a); i < Math.min(size, Math.ceil(b - 1e-9)); ++i)
    out.push([i, (Math.min(b, i + 1) - Math.max(a, i)) * f]);
  return out;
}

// A whole factor expected: one that fits with the row under the screen
// and reaches three quarters of the largest rectangle.
function wholeExpected(w, hh, dpr) {
  const largest = Math.min(w / 720, hh / 400) * 720;
  for (let k = 1; (720 * k) / dpr <= w && (400 * k) / dpr <= hh - BAR_H; ++k)
    if ((720 * k) / dpr >= 0.75 * largest) return true;
  return false;
}

async function look(page, w, hh, dpr, what, wholeOnly = false) {
  const s = await page.evaluate(() => {
    const c = document.getElementById('vga'),
      r = c.getBoundingClientRect();
    return {
      rect: [r.left, r.top, r.width, r.height],
      back: [c.width, c.height],
      vw: innerWidth,
      vh: innerHeight,
      dpr: devicePixelRatio,
    };
  });
  const [left, top, cw, ch] = s.rect;
  h.check(
    left >= 0 && top >= 0 && left + cw <= s.vw + 0.01 && top + ch <= s.vh + 0.01,
    what + ': the screen not wholly in the window: ' + JSON.stringify(s),
  );
  const largest = Math.min(s.vw / 720, s.vh / 400) * 720;
  h.check(
    wholeOnly || cw >= 0.75 * largest - 1,
    what + ': the screen ' + cw.toFixed(1) + ' px wide, under 3/4 of ' + largest.toFixed(1),
  );
  const dl = left * dpr,
    dt = top * dpr,
    dw = cw * dpr,
    dh = ch * dpr;
  for (const [v, name] of [
    [dl, 'left'],
    [dt, 'top'],
    [dw, 'width'],
    [dh, 'height'],
  ])
    h.check(Math.abs(v - Math.round(v)) < 0.05, what + ': the canvas ' + name + ' off whole device pixels: ' + v);
  h.check(
    Math.round(dw) === s.back[0] && Math.round(dh) === s.back[1],
    what + ': the backing store ' + s.back + ' is not the canvas in device pixels (' + dw + 'x' + dh + ')',
  );
  const whole = wholeOnly || wholeExpected(w, hh, dpr);
  h.check(!whole || s.back[0] % 720 === 0, what + ': no whole factor (' + s.back + ') where one fits');

  const before = await h.state(page);
  const shot = decodePng(Buffer.from(await page.screenshot({ encoding: 'binary' })));
  const after = await h.state(page);
  h.check(h.same(before, after), what + ': the page changed during the screenshot');
  h.check(
    shot.width === Math.round(s.vw * dpr),
    what + ': the screenshot is ' + shot.width + ' px wide, not in device pixels',
  );
  const vga = render(before.page);
  const X = Math.round(dl),
    Y = Math.round(dt),
    W = s.back[0],
    H = s.back[1];
  const cur = before.cursor;
  const cols = [],
    rows = [];
  for (let j = 0; j < W; ++j) cols.push(under(j, W, 720));
  for (let j = 0; j < H; ++j) rows.push(under(j, H, 400));
  const palette = new Set(PALETTE);
  let bad = 0,
    offPalette = 0,
    worst = 0;
  const first = [];
  for (let y = 0; y < H; ++y)
    for (let x = 0; x < W; ++x) {
      const us = rows[y],
        ut = cols[x];
      // The cursor's cell (blinking) and the device pixels touching it aside.
      if (
        cur.visible &&
        us.some(([i]) => Math.floor(i / 16) === cur.y) &&
        ut.some(([i]) => Math.floor(i / 9) === cur.x)
      )
        continue;
      const o = 4 * ((Y + y) * shot.width + X + x);
      const got = [shot.rgba[o], shot.rgba[o + 1], shot.rgba[o + 2]];
      if (whole) {
        const c = (got[0] << 16) | (got[1] << 8) | got[2];
        if (!palette.has(c) && ++offPalette <= 4)
          first.push('(' + x + ',' + y + ') #' + c.toString(16) + ' not one of the sixteen');
      }
      for (let c = 0; c < 3; ++c) {
        let sum = 0;
        for (const [sy, wy] of us) for (const [sx, wx] of ut) sum += wy * wx * lin[vga[3 * (sy * 720 + sx) + c]];
        const d = Math.abs(got[c] - srgb(sum));
        worst = Math.max(worst, d);
        if (d > 2.5) {
          ++bad;
          if (first.length < 4)
            first.push('(' + x + ',' + y + ') channel ' + c + ' ' + got[c] + ' not ' + srgb(sum).toFixed(1));
          break;
        }
      }
    }
  if (process.env.GUB_WEB_SHOT)
    fs.writeFileSync(process.env.GUB_WEB_SHOT, Buffer.from(await page.screenshot({ encoding: 'binary' })));
  h.check(
    offPalette === 0,
    what +
      ': ' +
      offPalette +
      ' device pixels outside the sixteen colours at a whole factor, first ' +
      first.join('; '),
  );
  h.check(
    bad === 0,
    what + ': ' + bad + ' device pixels differ from the rendering of the page, first ' + first.join('; '),
  );
  return { back: s.back, worst };
}

// GUB_WEB_SIZES='[[w, h, ratio, touch], ...]' tries others.
const SIZES = process.env.GUB_WEB_SIZES
  ? JSON.parse(process.env.GUB_WEB_SIZES)
  : [
      [390, 844, 3, true],
      [640, 480, 1, false],
      [1280, 720, 1.25, false],
      [1366, 768, 1, false],
      [1440, 900, 2, false],
      [3840, 2160, 1, false],
    ];

const list = [];
for (const [w, hh, dpr, touch] of SIZES) {
  const what = w + 'x' + hh + '@' + dpr + (touch ? ' (touch)' : '');
  list.push([
    'the screen at ' + what + ': whole in view, large, every device pixel from the page',
    () =>
      h.withPage(kind, async (page, { browser, site }) => {
        const p = await browser.newPage();
        try {
          await p.setViewport({ width: w, height: hh, deviceScaleFactor: dpr, isMobile: touch, hasTouch: touch });
        } catch (e) {
          if (kind !== 'firefox') throw e;
          console.log('     (left out in Firefox: ' + e.message + ')');
          return;
        }
        await p.goto(site.url);
        const got = await p.evaluate(() => devicePixelRatio);
        if (kind === 'firefox' && got !== dpr) {
          console.log('     (left out in Firefox: it took the device pixel ratio as ' + got + ')');
          return;
        }
        h.equal(got, dpr, 'devicePixelRatio');
        await h.shows(p, 'welcome');
        const r = await look(p, w, hh, dpr, what + ', the welcome');
        await h.press(p, 'x');
        await h.shows(p, 'name:');
        await h.type(p, 'ab');
        await h.shows(p, 'name:ab');
        await look(p, w, hh, dpr, what + ', the name field');
        console.log('     canvas ' + r.back.join('x') + ', worst channel difference ' + r.worst.toFixed(2));
      }),
  ]);
}
list.push([
  '"whole pixels" in the panel: a whole factor where a fractional one is larger, kept across a reload',
  () =>
    h.withPage(kind, async (page) => {
      await page.setViewport({ width: 1366, height: 768, deviceScaleFactor: 1 });
      await h.shows(page, 'welcome');
      const back = () => page.evaluate(() => document.getElementById('vga').width);
      h.check((await back()) % 720 !== 0, 'a whole factor already at 1366x768');
      await page.click('#whole-pixels');
      await page.waitForFunction(() => document.getElementById('vga').width === 720, {
        polling: 50,
        timeout: h.DEADLINE,
      });
      await page.reload();
      await h.shows(page, 'welcome');
      h.equal(await back(), 720, 'the canvas after a reload');
      h.check(
        await page.evaluate(() => document.getElementById('whole-pixels').checked),
        'the control is not checked after a reload',
      );
      await look(page, 1366, 768, 1, 'whole pixels at 1366x768', true);
      await page.click('#whole-pixels');
      await page.waitForFunction(() => document.getElementById('vga').width > 720, {
        polling: 50,
        timeout: h.DEADLINE,
      });
    }),
]);
h.cases(list);
