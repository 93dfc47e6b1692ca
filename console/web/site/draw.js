// SPDX-License-Identifier: MIT
// The screen on the page: the VGA image (vga.js) put on the canvas at each
// frame of the frame source passed in, the rows that changed only; the
// canvas's backing store in device pixels, at a whole factor (the sixteen
// colours, nothing smoothed) or resampled to a fractional size (scale.js);
// its size and the panel's place from the window (layout.js), recomputed
// when the window, the zoom or the device pixel ratio change; and the
// cursor's row kept above an on-screen keyboard.
import { VgaScreen, WIDTH, HEIGHT, CELL_H } from './vga.js';
import { plan, keepRowInView } from './layout.js';
import { Resampler } from './scale.js';

const LAID_OUT = ['devW', 'devH', 'whole', 'mode', 'left', 'top', 'bar', 'panelH'];

export class Drawing {
  // canvas: the screen's canvas; box: the screen (moved above an on-screen
  // keyboard); layout: the element whose mode and sizes the stylesheet
  // reads; win: the window (its size, ratio, viewport, fetch); frames(fn):
  // calls fn(time in ms) at the next frame (requestAnimationFrame);
  // wholeOnly(): whether whole pixels only are wanted; planned(plan): the
  // new layout, each time it is made; keysAt(top): where the row of touch
  // keys goes (the top of an on-screen keyboard, or null: under the screen).
  constructor({ canvas, box, layout, win, frames, wholeOnly, planned, keysAt }) {
    Object.assign(this, { canvas, box, layout, win, frames, wholeOnly, planned, keysAt });
    this.ctx = canvas.getContext('2d', { alpha: false });
    // The VGA image at its own size, on a canvas of its own for whole
    // factors.
    this.source = canvas.ownerDocument.createElement('canvas');
    this.source.width = WIDTH;
    this.source.height = HEIGHT;
    this.sourceCtx = this.source.getContext('2d', { alpha: false });
    this.image = this.sourceCtx.createImageData(WIDTH, HEIGHT);
    this.screen = new VgaScreen(null);
    this.screen.pixels = new Uint32Array(this.image.data.buffer);
    this.current = null; // the layout in use (layout.js's plan)
    this.resampler = null; // for a fractional size
    this.scaled = null;
    this.fresh = true; // the canvas to be drawn whole
    this.cursorRow = -1;
  }

  drawRows(y0, y1) {
    const { ctx, image, current } = this;
    const h = y1 - y0 + 1;
    this.sourceCtx.putImageData(image, 0, 0, 0, y0, WIDTH, h);
    if (!current) return;
    if (current.whole === 1) {
      ctx.putImageData(image, 0, 0, 0, y0, WIDTH, h);
    } else if (current.whole) {
      const k = current.whole;
      ctx.imageSmoothingEnabled = false;
      ctx.drawImage(this.source, 0, y0, WIDTH, h, 0, y0 * k, WIDTH * k, h * k);
    } else {
      const { j0, j1 } = this.resampler.update(this.screen.pixels, this.scaled.data, y0, y1);
      ctx.putImageData(this.scaled, 0, 0, 0, j0, current.devW, j1 - j0 + 1);
    }
  }

  frame(now) {
    this.frames((t) => this.frame(t));
    const screen = this.screen;
    if (!screen.font) return;
    const rows = screen.frame(now);
    if (this.fresh) {
      this.drawRows(0, HEIGHT - 1);
      this.fresh = false;
    } else if (rows) {
      this.drawRows(rows.y0 * CELL_H, (rows.y1 + 1) * CELL_H - 1);
    }
    if (screen.wantedCursor.y !== this.cursorRow) {
      this.cursorRow = screen.wantedCursor.y;
      this.keepCursorInView();
    }
  }

  touchDevice() {
    return this.win.matchMedia('(pointer: coarse)').matches || 'ontouchstart' in this.win;
  }

  // The canvas sized to the window, the panel beside, below or in a drawer.
  fit() {
    const { win, layout, canvas } = this;
    const dpr = win.devicePixelRatio || 1;
    const root = win.document.documentElement;
    const width = root.clientWidth,
      height = root.clientHeight;
    const touch = this.touchDevice();
    const p = plan({ width, height, dpr, touch, wholeOnly: this.wholeOnly() });
    const same = this.current && LAID_OUT.every((k) => this.current[k] === p[k]);
    this.current = p;
    layout.dataset.mode = p.mode;
    this.planned(p);
    layout.classList.toggle('touch', touch);
    const vars = { left: p.left, top: p.top, w: p.cssW, h: p.cssH };
    for (const [k, v] of Object.entries(vars)) layout.style.setProperty('--screen-' + k, v + 'px');
    layout.style.setProperty('--bar-h', p.bar + 'px');
    layout.style.setProperty('--panel-h', p.panelH + 'px');
    canvas.style.width = p.cssW + 'px';
    canvas.style.height = p.cssH + 'px';
    if (same) return;
    canvas.width = p.devW;
    canvas.height = p.devH;
    this.ctx.imageSmoothingEnabled = false;
    if (p.whole) {
      this.resampler = this.scaled = null;
    } else {
      this.resampler = new Resampler(WIDTH, HEIGHT, p.devW, p.devH);
      this.scaled = this.ctx.createImageData(p.devW, p.devH);
    }
    this.fresh = true;
    this.keepCursorInView();
  }

  // With an on-screen keyboard up (the visual viewport shorter than the
  // window, at no zoom), the row of touch keys just above it and the screen
  // moved so that the cursor's row shows above them.
  keepCursorInView() {
    const { win, current } = this;
    const vv = win.visualViewport;
    let shift = 0,
      rowAt = null;
    if (vv && current && Math.abs(vv.scale - 1) < 0.01 && vv.height < win.innerHeight - 1) {
      const keys = this.layout.classList.contains('touch') ? current.bar : 0;
      const bottom = vv.offsetTop + vv.height - keys;
      const rowH = (CELL_H * current.cssH) / HEIGHT;
      const top = current.top + this.screen.wantedCursor.y * rowH;
      shift = keepRowInView(top, top + rowH, vv.offsetTop, bottom);
      if (keys) rowAt = bottom;
    }
    this.box.style.transform = shift ? 'translateY(' + -shift + 'px)' : '';
    this.keysAt(rowAt);
  }

  // The layout anew when the device pixel ratio changes (zoom, another
  // screen): a query for the present ratio, renewed at each change.
  watchRatio() {
    const q = this.win.matchMedia('(resolution: ' + (this.win.devicePixelRatio || 1) + 'dppx)');
    q.addEventListener(
      'change',
      () => {
        this.fit();
        this.watchRatio();
      },
      { once: true },
    );
  }

  // Loads the font and starts drawing.
  start() {
    const win = this.win;
    const fit = () => this.fit();
    const keep = () => this.keepCursorInView();
    win.addEventListener('resize', fit);
    // The window's inner size as laid out (Firefox can fire resize before it).
    if (win.ResizeObserver) new win.ResizeObserver(fit).observe(win.document.documentElement);
    win.matchMedia('(pointer: coarse)').addEventListener('change', fit);
    this.watchRatio();
    if (win.visualViewport) {
      win.visualViewport.addEventListener('resize', keep);
      win.visualViewport.addEventListener('scroll', keep);
    }
    this.fit();
    win
      .fetch('vga16-cp866.bin')
      .then((r) => (r.ok ? r.arrayBuffer() : Promise.reject(new Error(r.status))))
      .then((b) => {
        this.screen.font = new Uint8Array(b);
      });
    this.frames((t) => this.frame(t));
  }
}
