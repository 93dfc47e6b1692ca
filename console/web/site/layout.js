// SPDX-License-Identifier: MIT
// Where the screen goes and how large: the arithmetic of the page's layout,
// with no DOM, so that tests can run it over every window size. The screen
// is kept whole in the window and near the largest size the window holds;
// at a whole number of device pixels per VGA pixel where such a factor is
// large enough, else at a fractional one. The files panel goes beside the
// screen, below it, or into a drawer, whichever leaves the screen its size.

import { WIDTH as VGA_W, HEIGHT as VGA_H } from './screen_size.js';

export { VGA_W, VGA_H };
// The panel beside the screen: its width; below it: its least height; the
// row of touch keys or the drawer's button under the screen: its height.
export const PANEL_W = 300,
  PANEL_MIN_H = 150,
  BAR_H = 44;
// The least share of the largest 720:400 rectangle the window holds that
// the screen keeps (in width, and so in height).
export const MIN_SHARE = 0.75;

const EPS = 1e-9;

// The step of CSS lengths that are whole CSS and whole device pixels at
// once (4 at a ratio of 1.25, 2 at 1.5): browsers place and size boxes in
// fractions of a CSS pixel (1/64, 1/60), and a canvas off by such a
// fraction is resampled once more by the browser. 1 where no small step
// does (a zoom of 110 %): whole CSS pixels then.
export function cssStep(dpr) {
  for (let q = 1; q <= 8; ++q) if (Math.abs(q * dpr - Math.round(q * dpr)) < 1e-6) return q;
  return 1;
}
function snapDown(v, step) {
  return Math.max(0, Math.floor(v / step + EPS) * step);
}

// The largest CSS scale at which 720x400 fits in w x h.
function fitScale(w, h) {
  return Math.max(0, Math.min(w / VGA_W, h / VGA_H));
}

// The layout for a window of width x height CSS pixels at devicePixelRatio
// dpr; touch: a row of keys under the screen; wholeOnly: whole device pixels
// per VGA pixel even where they leave the screen smaller.
// Returns {mode: 'beside' | 'below' | 'drawer', whole: the factor or 0,
// devW, devH: the canvas's backing store (device pixels), cssW, cssH,
// left, top: the screen's place (CSS pixels, on whole device pixels),
// bar: the height under the screen for the keys or the drawer's button,
// panelW, panelH: the panel's room beside or below (0 in the drawer)}.
export function plan({ width, height, dpr = 1, touch = false, wholeOnly = false }) {
  const touchBar = touch ? BAR_H : 0;
  const largest = fitScale(width, height);
  const room = {
    beside: [width - PANEL_W, height - touchBar],
    below: [width, height - PANEL_MIN_H - touchBar],
    drawer: [width, height - BAR_H],
  };
  const fits = (mode, s) => VGA_W * s <= room[mode][0] + EPS && VGA_H * s <= room[mode][1] + EPS;
  const enough = (s) => s >= MIN_SHARE * largest - EPS;
  const step = cssStep(dpr);

  let mode = null,
    whole = 0,
    s = 0;
  // Whole factors, largest first: with the panel in view where one is large
  // enough, else in the drawer.
  let drawerWhole = 0;
  for (let k = Math.floor(largest * dpr + EPS); k >= 1; --k) {
    const ks = k / dpr;
    if (!wholeOnly && !enough(ks)) break;
    const m = ['beside', 'below'].find((x) => fits(x, ks));
    if (m) {
      mode = m;
      whole = k;
      break;
    }
    if (!drawerWhole && fits('drawer', ks)) drawerWhole = k;
  }
  if (!mode && drawerWhole) {
    mode = 'drawer';
    whole = drawerWhole;
  }
  if (mode) {
    s = whole / dpr;
  } else {
    // A fractional factor: beside when it is about as large as below.
    const sb = fitScale(...room.beside),
      su = fitScale(...room.below);
    const best = sb >= 0.95 * su ? ['beside', sb] : ['below', su];
    if (enough(snapDown(VGA_W * best[1], step) / VGA_W)) [mode, s] = best;
    else [mode, s] = ['drawer', fitScale(...room.drawer)];
  }

  // A fractional size in whole CSS pixels (see cssStep), its height the
  // nearest to 720:400 at that step.
  let cssW, cssH;
  if (whole) {
    cssW = (VGA_W * whole) / dpr;
    cssH = (VGA_H * whole) / dpr;
  } else {
    cssW = Math.max(step, snapDown(VGA_W * s, step));
    cssH = Math.max(step, Math.min(snapDown(VGA_H * s, step), Math.round((cssW * VGA_H) / VGA_W / step) * step));
  }
  const devW = Math.round(cssW * dpr),
    devH = Math.round(cssH * dpr);
  const bar = touch || mode === 'drawer' ? BAR_H : 0;
  // The screen (and the bar under it) centred in its room at that step;
  // below, the screen at the top.
  const areaW = mode === 'beside' ? width - PANEL_W : width;
  const left = snapDown((areaW - cssW) / 2, step);
  const top = mode === 'below' ? 0 : snapDown((height - cssH - bar) / 2, step);
  return {
    mode,
    whole,
    devW,
    devH,
    cssW,
    cssH,
    left,
    top,
    bar,
    panelW: mode === 'beside' ? PANEL_W : mode === 'below' ? width : 0,
    panelH: mode === 'beside' ? height : mode === 'below' ? Math.max(0, height - top - cssH - bar) : 0,
  };
}

// How far to move the screen up (negative: down) so that the cursor's row,
// rowTop..rowBottom in the layout's CSS pixels, shows in the part of the
// window an on-screen keyboard leaves, visTop..visBottom; 0 when it shows.
export function keepRowInView(rowTop, rowBottom, visTop, visBottom) {
  if (rowBottom <= visBottom && rowTop >= visTop) return 0;
  const margin = Math.min(8, Math.max(0, (visBottom - visTop - (rowBottom - rowTop)) / 2));
  return rowBottom > visBottom ? rowBottom + margin - visBottom : rowTop - margin - visTop;
}
