// SPDX-License-Identifier: MIT
// The page's layout and its resampling without a browser (node alone): over
// window sizes from 320x480 to 3840x2160, portrait and landscape, at the
// usual device pixel ratios, with and without touch keys, the screen whole
// in the window, on whole device pixels, at least three quarters of the
// largest 720:400 rectangle, at a whole factor wherever one that large
// fits, the panel with its room; the cursor's row kept above an on-screen
// keyboard; the fractional resampling against a direct computation of the
// area each VGA pixel covers.
'use strict';

const path = require('path');

const SITE_SRC = path.resolve(__dirname, '..', '..', 'console', 'web', 'site');

// The site's modules are plain ES modules; those of the layout need no DOM.
function load(name) {
  return import(path.join(SITE_SRC, name));
}

let failures = 0;
function check(cond, what) {
  if (!cond) {
    if (++failures <= 20) console.log('FAIL ' + what);
  }
}

(async () => {
  const { plan, keepRowInView, cssStep, PANEL_W, PANEL_MIN_H, BAR_H } = await load('layout.js');
  const { Resampler } = await load('scale.js');

  // ---- The layout over window sizes -----------------------------------------
  const widths = [],
    heights = [];
  for (let w = 320; w <= 3840; w += w < 1400 ? 23 : 97) widths.push(w);
  for (let hgt = 480; hgt <= 2160; hgt += hgt < 1000 ? 19 : 89) heights.push(hgt);
  widths.push(3840);
  heights.push(2160);
  let n = 0,
    wholeSeen = 0,
    fractionSeen = 0;
  const modes = {};
  for (const [a, b] of widths.flatMap((w) => heights.map((hh) => [w, hh])))
    for (const [width, height] of [
      [a, b],
      [b, a],
    ])
      for (const dpr of [1, 1.25, 1.5, 2, 3])
        for (const touch of [false, true]) {
          const p = plan({ width, height, dpr, touch });
          const at = width + 'x' + height + '@' + dpr + (touch ? ' touch' : '') + ' (' + JSON.stringify(p) + ')';
          ++n;
          modes[p.mode] = (modes[p.mode] || 0) + 1;
          const largest = Math.min(width / 720, height / 400) * 720;
          const bar = touch || p.mode === 'drawer' ? BAR_H : 0;
          check(p.bar === bar, 'the bar under the screen at ' + at);
          check(
            p.left >= 0 && p.top >= 0 && p.left + p.cssW <= width + 1e-6 && p.top + p.cssH + bar <= height + 1e-6,
            'the screen out of the window at ' + at,
          );
          check(p.cssW >= 0.75 * largest - 1 / dpr, 'the screen under 3/4 of the largest at ' + at);
          // 720:400 within a step of whole CSS and device pixels.
          check(Math.abs((p.devW * 400) / 720 - p.devH) <= cssStep(dpr) * dpr, 'the screen not 720:400 at ' + at);
          // Whole device pixels; for the browser's layout, whole CSS pixels too
          // (bar the sizes of whole factors, fixed by the factor).
          for (const [v, what] of [
            [p.cssW * dpr, 'width'],
            [p.cssH * dpr, 'height'],
            [p.left * dpr, 'left'],
            [p.top * dpr, 'top'],
            [p.left, 'CSS left'],
            [p.top, 'CSS top'],
          ])
            check(Math.abs(v - Math.round(v)) < 1e-6, 'the ' + what + ' off whole pixels at ' + at);
          if (!p.whole)
            check(
              Number.isInteger(p.cssW) && Number.isInteger(p.cssH),
              'a fractional size off whole CSS pixels at ' + at,
            );
          // A whole factor wherever one large enough fits beside the bar.
          let k = 0;
          for (let i = 1; (720 * i) / dpr <= width && (400 * i) / dpr <= height - BAR_H; ++i)
            if ((720 * i) / dpr >= 0.75 * largest) k = i;
          if (k) check(p.whole >= 1, 'no whole factor at ' + at + ' where ' + k + ' fits');
          if (p.whole) {
            ++wholeSeen;
            check(p.devW === 720 * p.whole && p.devH === 400 * p.whole, 'a whole factor of another size at ' + at);
            check(
              (720 * (p.whole + 1)) / dpr > width || (400 * (p.whole + 1)) / dpr > height - bar || p.mode !== 'drawer',
              'the drawer at a whole factor below the largest at ' + at,
            );
          } else {
            ++fractionSeen;
          }
          // The panel's room.
          if (p.mode === 'beside')
            check(
              p.left + p.cssW <= width - PANEL_W + 1e-6 && p.panelH === height,
              'the panel beside has no room at ' + at,
            );
          if (p.mode === 'below')
            check(
              p.panelH >= PANEL_MIN_H - 1e-6 && p.top + p.cssH + bar + p.panelH <= height + 1e-6,
              'the panel below has no room at ' + at,
            );
          // Whole pixels asked for: a whole factor wherever one fits.
          const q = plan({ width, height, dpr, touch, wholeOnly: true });
          if (720 / dpr <= width && 400 / dpr <= height - BAR_H)
            check(q.whole >= 1, 'whole pixels asked for, none at ' + at);
          check(
            q.left + q.cssW <= width + 1e-6 && q.top + q.cssH + q.bar <= height + 1e-6,
            'whole pixels out of the window at ' + at,
          );
        }
  check(
    wholeSeen > 0 && fractionSeen > 0 && modes.beside && modes.below && modes.drawer,
    'not every kind of layout was met: ' +
      JSON.stringify(modes) +
      ', whole ' +
      wholeSeen +
      ', fractional ' +
      fractionSeen,
  );
  console.log(
    'layouts: ' + n + ' windows, ' + JSON.stringify(modes) + ', whole ' + wholeSeen + ', fractional ' + fractionSeen,
  );

  // ---- The cursor's row above an on-screen keyboard -------------------------
  for (const [args, want, what] of [
    [[100, 116, 0, 400], 0, 'in view'],
    [[500, 516, 0, 400], 124, 'under the keyboard: up until it shows, a margin below'],
    [[500, 516, 300, 400], 124, 'under a scrolled view'],
    [[100, 116, 300, 500], -208, 'above a scrolled view: down'],
    [[390, 400, 0, 400], 0, 'its last pixel at the edge'],
  ]) {
    const got = keepRowInView(...args);
    check(Math.abs(got - want) < 1e-9, 'keepRowInView ' + what + ': ' + got + ', expected ' + want);
  }

  // ---- Resampling -------------------------------------------------------------
  // A source with every pixel its own colour from a small set.
  const SW = 45,
    SH = 25;
  const colours = [0x000000, 0x0000aa, 0xaaaaaa, 0xffffff, 0x55ff55, 0xaa5500];
  const src = new Uint32Array(SW * SH);
  let seed = 7;
  for (let i = 0; i < src.length; ++i) {
    seed = (seed * 1103515245 + 12345) >>> 0;
    const c = colours[seed % colours.length];
    src[i] = ((255 << 24) | ((c & 255) << 16) | (c & 0xff00) | (c >> 16)) >>> 0;
  }
  const lin = (v) => (v / 255 <= 0.04045 ? v / 255 / 12.92 : Math.pow((v / 255 + 0.055) / 1.055, 2.4));
  const srgb = (l) => 255 * (l <= 0.0031308 ? l * 12.92 : 1.055 * Math.pow(l, 1 / 2.4) - 0.055);
  const channel = (i, c) => (src[i] >>> (8 * c)) & 255;
  // Each output pixel straight from the area of each source pixel under it.
  function direct(dw, dh, x, y, c) {
    const fx = dw / SW,
      fy = dh / SH;
    let sum = 0;
    for (let sy = Math.floor(y / fy); sy < Math.min(SH, Math.ceil((y + 1) / fy)); ++sy)
      for (let sx = Math.floor(x / fx); sx < Math.min(SW, Math.ceil((x + 1) / fx)); ++sx) {
        const ox = Math.min((x + 1) / fx, sx + 1) - Math.max(x / fx, sx);
        const oy = Math.min((y + 1) / fy, sy + 1) - Math.max(y / fy, sy);
        if (ox > 0 && oy > 0) sum += ox * fx * oy * fy * lin(channel(sy * SW + sx, c));
      }
    return srgb(sum);
  }
  for (const [dw, dh] of [
    [90, 50],
    [135, 75],
    [40, 22],
    [73, 41],
    [61, 34],
    [20, 11],
  ]) {
    const r = new Resampler(SW, SH, dw, dh);
    const out = new Uint8ClampedArray(dw * dh * 4);
    const span = r.update(src, out, 0, SH - 1);
    check(span.j0 === 0 && span.j1 === dh - 1, dw + 'x' + dh + ': a full update redrew rows ' + JSON.stringify(span));
    let worst = 0;
    for (let y = 0; y < dh; ++y)
      for (let x = 0; x < dw; ++x)
        for (let c = 0; c < 3; ++c)
          worst = Math.max(worst, Math.abs(out[4 * (y * dw + x) + c] - direct(dw, dh, x, y, c)));
    check(worst <= 1, dw + 'x' + dh + ': off the covered area by ' + worst.toFixed(2) + ' levels');
    if (dw % SW === 0) {
      const k = dw / SW;
      let same = true;
      for (let y = 0; y < dh; ++y)
        for (let x = 0; x < dw; ++x)
          for (let c = 0; c < 3; ++c)
            same = same && out[4 * (y * dw + x) + c] === channel(Math.floor(y / k) * SW + Math.floor(x / k), c);
      check(same, dw + 'x' + dh + ': a whole factor not exactly the source pixels');
    }
    // One changed row redraws what it reaches, and only that.
    const before = out.slice();
    const row = 11;
    for (let x = 0; x < SW; ++x) src[row * SW + x] = 0xffffffff;
    const part = r.update(src, out, row, row);
    const full = new Uint8ClampedArray(dw * dh * 4);
    new Resampler(SW, SH, dw, dh).update(src, full, 0, SH - 1);
    let equal = true,
      outside = true;
    for (let i = 0; i < full.length; ++i) if (out[i] !== full[i]) equal = false;
    for (let y = 0; y < dh; ++y) {
      if (y >= part.j0 && y <= part.j1) continue;
      for (let i = y * dw * 4; i < (y + 1) * dw * 4; ++i) if (before[i] !== out[i]) outside = false;
    }
    check(equal, dw + 'x' + dh + ': a one-row update differs from a full one');
    check(
      outside && part.j1 - part.j0 + 1 <= Math.ceil(dh / SH) + 1,
      dw + 'x' + dh + ': a one-row update redrew ' + JSON.stringify(part),
    );
    for (let x = 0; x < SW; ++x) src[row * SW + x] = src[(row + 1) * SW + x];
    r.update(src, out, row, row);
  }

  console.log(failures ? failures + ' checks failed' : 'all checks passed');
  process.exit(failures ? 1 : 0);
})();
