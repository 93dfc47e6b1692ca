// SPDX-License-Identifier: MIT
// The screen on the page: the VGA image (vga.js) put on the canvas at each
// animation frame, the rows that changed only; the canvas's backing store in
// device pixels, at a whole factor (the sixteen colours, nothing smoothed)
// or resampled to a fractional size (scale.js); its size and the panel's
// place from the window (layout.js), recomputed when the window, the zoom
// or the device pixel ratio change; and the cursor's row kept above an
// on-screen keyboard.
import { VgaScreen, WIDTH, HEIGHT, CELL_H } from './vga.js';
import { plan, keepRowInView } from './layout.js';
import { Resampler } from './scale.js';

const canvas = document.getElementById('vga');
const box = document.getElementById('screen');
const layout = document.getElementById('layout');
const ctx = canvas.getContext('2d', { alpha: false });

// The VGA image at 720x400, on a canvas of its own for whole factors.
const source = document.createElement('canvas');
source.width = WIDTH;
source.height = HEIGHT;
const sourceCtx = source.getContext('2d', { alpha: false });
const image = sourceCtx.createImageData(WIDTH, HEIGHT);

export const screen = new VgaScreen(null);
screen.pixels = new Uint32Array(image.data.buffer);

const WHOLE_KEY = 'gub.wholePixels';
const wholeBox = document.getElementById('whole-pixels');

let current = null;   // the layout in use (layout.js's plan)
let resampler = null, scaled = null;  // for a fractional size
let fresh = true;     // the canvas to be drawn whole

function drawRows(y0, y1) {
  const h = y1 - y0 + 1;
  sourceCtx.putImageData(image, 0, 0, 0, y0, WIDTH, h);
  if (!current) return;
  if (current.whole === 1) {
    ctx.putImageData(image, 0, 0, 0, y0, WIDTH, h);
  } else if (current.whole) {
    const k = current.whole;
    ctx.imageSmoothingEnabled = false;
    ctx.drawImage(source, 0, y0, WIDTH, h, 0, y0 * k, WIDTH * k, h * k);
  } else {
    const { j0, j1 } = resampler.update(screen.pixels, scaled.data, y0, y1);
    ctx.putImageData(scaled, 0, 0, 0, j0, current.devW, j1 - j0 + 1);
  }
}

let cursorRow = -1;
function frame(now) {
  requestAnimationFrame(frame);
  if (!screen.font) return;
  const rows = screen.frame(now);
  if (fresh) {
    drawRows(0, HEIGHT - 1);
    fresh = false;
  } else if (rows) {
    drawRows(rows.y0 * CELL_H, (rows.y1 + 1) * CELL_H - 1);
  }
  if (screen.wantedCursor.y !== cursorRow) {
    cursorRow = screen.wantedCursor.y;
    keepCursorInView();
  }
}

function touchDevice() {
  return matchMedia('(pointer: coarse)').matches || 'ontouchstart' in window;
}

// The canvas sized to the window, the panel beside, below or in a drawer.
export function fit() {
  const dpr = window.devicePixelRatio || 1;
  const width = document.documentElement.clientWidth, height = document.documentElement.clientHeight;
  const touch = touchDevice();
  const p = plan({ width, height, dpr, touch, wholeOnly: !!(wholeBox && wholeBox.checked) });
  const same = current && ['devW', 'devH', 'whole', 'mode', 'left', 'top', 'bar', 'panelH'].every((k) => current[k] === p[k]);
  current = p;
  layout.dataset.mode = p.mode;
  // The drawer's button only with the drawer (out of the focus order else).
  document.getElementById('side-toggle').hidden = p.mode !== 'drawer';
  layout.classList.toggle('touch', touch);
  layout.style.setProperty('--screen-left', p.left + 'px');
  layout.style.setProperty('--screen-top', p.top + 'px');
  layout.style.setProperty('--screen-w', p.cssW + 'px');
  layout.style.setProperty('--screen-h', p.cssH + 'px');
  layout.style.setProperty('--bar-h', p.bar + 'px');
  layout.style.setProperty('--panel-h', p.panelH + 'px');
  canvas.style.width = p.cssW + 'px';
  canvas.style.height = p.cssH + 'px';
  if (same) return;
  canvas.width = p.devW;
  canvas.height = p.devH;
  ctx.imageSmoothingEnabled = false;
  if (p.whole) {
    resampler = scaled = null;
  } else {
    resampler = new Resampler(WIDTH, HEIGHT, p.devW, p.devH);
    scaled = ctx.createImageData(p.devW, p.devH);
  }
  fresh = true;
  keepCursorInView();
}

// With an on-screen keyboard up (the visual viewport shorter than the
// window, at no zoom), the row of touch keys just above it and the screen
// moved so that the cursor's row shows above them.
const touchRow = document.getElementById('touchkeys');
function keepCursorInView() {
  const vv = window.visualViewport;
  let shift = 0, rowAt = null;
  if (vv && current && Math.abs(vv.scale - 1) < 0.01 && vv.height < window.innerHeight - 1) {
    const keys = layout.classList.contains('touch') ? current.bar : 0;
    const bottom = vv.offsetTop + vv.height - keys;
    const rowH = (CELL_H * current.cssH) / HEIGHT;
    const top = current.top + screen.wantedCursor.y * rowH;
    shift = keepRowInView(top, top + rowH, vv.offsetTop, bottom);
    if (keys) rowAt = bottom;
  }
  box.style.transform = shift ? 'translateY(' + -shift + 'px)' : '';
  touchRow.classList.toggle('over-keyboard', rowAt !== null);
  touchRow.style.top = rowAt !== null ? rowAt + 'px' : '';
}

// The layout anew when the device pixel ratio changes (zoom, another
// screen): a query for the present ratio, renewed at each change.
function watchRatio() {
  const q = matchMedia('(resolution: ' + (window.devicePixelRatio || 1) + 'dppx)');
  q.addEventListener('change', () => {
    fit();
    watchRatio();
  }, { once: true });
}

// The drawer's button opens and closes the panel over the screen.
function startDrawer() {
  const side = document.getElementById('side'), toggle = document.getElementById('side-toggle');
  toggle.addEventListener('click', () => {
    const open = !side.classList.contains('open');
    side.classList.toggle('open', open);
    toggle.setAttribute('aria-expanded', String(open));
    toggle.textContent = open ? 'Close files' : 'Files';
  });
}

// Loads the font and starts drawing.
export function startDrawing() {
  startDrawer();
  if (wholeBox) {
    try {
      wholeBox.checked = localStorage.getItem(WHOLE_KEY) === '1';
    } catch (e) {}
    wholeBox.addEventListener('change', () => {
      try {
        localStorage.setItem(WHOLE_KEY, wholeBox.checked ? '1' : '0');
      } catch (e) {}
      fit();
    });
  }
  window.addEventListener('resize', fit);
  // The window's inner size as laid out (Firefox can fire resize before it).
  if (window.ResizeObserver) new ResizeObserver(() => fit()).observe(document.documentElement);
  matchMedia('(pointer: coarse)').addEventListener('change', fit);
  watchRatio();
  if (window.visualViewport) {
    window.visualViewport.addEventListener('resize', keepCursorInView);
    window.visualViewport.addEventListener('scroll', keepCursorInView);
  }
  fit();
  fetch('vga16-cp866.bin')
    .then((r) => (r.ok ? r.arrayBuffer() : Promise.reject(new Error(r.status))))
    .then((b) => {
      screen.font = new Uint8Array(b);
    });
  requestAnimationFrame(frame);
}
