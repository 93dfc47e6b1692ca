// SPDX-License-Identifier: MIT
// The screen on the page: the VGA image (vga.js) put on the canvas at each
// animation frame, the rows that changed only, and the canvas sized to the
// window beside or above the panel.
import { VgaScreen, WIDTH, HEIGHT, CELL_H } from './vga.js';

const canvas = document.getElementById('vga');
const layout = document.getElementById('layout');
const ctx = canvas.getContext('2d', { alpha: false });
const image = ctx.createImageData(WIDTH, HEIGHT);

export const screen = new VgaScreen(null);
screen.pixels = new Uint32Array(image.data.buffer);

function frame(now) {
  requestAnimationFrame(frame);
  if (!screen.font) return;
  const rows = screen.frame(now);
  if (rows) ctx.putImageData(image, 0, 0, 0, rows.y0 * CELL_H, WIDTH, (rows.y1 - rows.y0 + 1) * CELL_H);
}

// The canvas at the largest whole multiple of its pixels that fits, beside
// the panel of files or, where the window is narrow, above it.
function fit() {
  const dpr = window.devicePixelRatio || 1;
  const w = window.innerWidth, h = window.innerHeight;
  const side = 300, below = 180;
  const scale = (aw, ah) => Math.min((aw * dpr) / WIDTH, (ah * dpr) / HEIGHT);
  const beside = scale(w - side, h), under = scale(w, h - below);
  const useBelow = Math.floor(under) > Math.floor(beside) || (beside < 1 && under > beside);
  let s = Math.max(beside, under);
  s = s >= 1 ? Math.floor(s) : Math.max(scale(w, h), 0.25);
  layout.classList.toggle('below', useBelow);
  canvas.style.width = (WIDTH * s) / dpr + 'px';
  canvas.style.height = (HEIGHT * s) / dpr + 'px';
}

// Loads the font and starts drawing.
export function startDrawing() {
  window.addEventListener('resize', fit);
  fit();
  fetch('vga16-cp866.bin')
    .then((r) => (r.ok ? r.arrayBuffer() : Promise.reject(new Error(r.status))))
    .then((b) => {
      screen.font = new Uint8Array(b);
    });
  requestAnimationFrame(frame);
}
