// SPDX-License-Identifier: MIT
// The drawing on the canvas (console/web/site/draw.js) in node, without a
// browser: a window, a canvas and frames of the test's own. The screen is
// drawn whole at the first frame once the font is there, then only the rows
// that change: the cursor's row at each turn of its blink, every 16 frames
// of a VGA's 70.086 Hz by the frames' own times, and nothing in between;
// the layout's mode and the touch keys' place handed on. Exits 0 when every
// check passed, 1 on a failure.
'use strict';

const path = require('path');

const SITE = path.resolve(__dirname, '..', '..', 'console', 'web', 'site');
const { check, run } = require('./node_check');

// A 2D context that keeps what was put on its canvas: [y, height] of each
// putImageData and drawImage.
function fakeContext(drawn) {
  return {
    putImageData: (img, dx, dy, sx, sy, w, h) => drawn.push([sy, h]),
    drawImage: (src, sx, sy, sw, sh) => drawn.push([sy, sh]),
    createImageData: (w, h) => ({ data: new Uint8ClampedArray(w * h * 4) }),
  };
}

function fakeElement(doc, drawn) {
  return {
    ownerDocument: doc,
    style: { setProperty() {} },
    dataset: {},
    classList: { toggle() {}, contains: () => false },
    getContext: () => fakeContext(drawn),
  };
}

async function main() {
  const { Drawing } = await import(path.join(SITE, 'draw.js'));
  const { COLS, ROWS, CELL_H, HEIGHT } = await import(path.join(SITE, 'screen_size.js'));
  const onScreen = [],
    offScreen = [];
  const doc = { documentElement: { clientWidth: 1020, clientHeight: 420 } };
  doc.createElement = () => fakeElement(doc, offScreen);
  const win = {
    document: doc,
    devicePixelRatio: 1,
    innerHeight: 420,
    addEventListener() {},
    matchMedia: () => ({ matches: false, addEventListener() {} }),
    fetch: async () => ({ ok: true, arrayBuffer: async () => new Uint8Array(4096).buffer }),
  };
  const queued = [];
  const plans = [],
    keys = [];
  const drawing = new Drawing({
    canvas: fakeElement(doc, onScreen),
    box: fakeElement(doc, []),
    layout: fakeElement(doc, []),
    win,
    frames: (fn) => queued.push(fn),
    wholeOnly: () => false,
    planned: (p) => plans.push(p.mode),
    keysAt: (top) => keys.push(top),
  });
  drawing.start();
  check(plans.length === 1 && plans[0] === 'beside', 'the layout handed on: ' + JSON.stringify(plans));
  check(keys.length >= 1 && keys.every((k) => k === null), 'the touch keys under the screen: ' + JSON.stringify(keys));
  check(queued.length === 1, 'one frame asked for at the start, not ' + queued.length);
  await new Promise((resolve) => setImmediate(resolve)); // the font's fetch settles

  // A page with a visible cursor on row 7 (the window holds the screen at
  // one device pixel a VGA pixel, so the rows are the VGA rows); frame n at
  // its middle.
  const page = new Uint8Array(COLS * ROWS * 2).fill(0x07);
  drawing.screen.set(page, { x: 3, y: 7, visible: true });
  const FRAME = 1000 / 70.086;
  const byFrame = [];
  for (let n = 0; n < 70; ++n) {
    const fn = queued.shift();
    check(fn, 'no frame asked for before frame ' + n);
    if (!fn) break;
    onScreen.length = 0;
    fn((n + 0.5) * FRAME);
    check(queued.length === 1, 'frame ' + n + ' asked for ' + queued.length + ' frames, not one');
    if (onScreen.length) byFrame.push([n, ...onScreen]);
  }
  const row = [7 * CELL_H, CELL_H];
  const want = [
    [0, [0, HEIGHT]],
    [16, row],
    [32, row],
    [48, row],
    [64, row],
  ];
  check(
    JSON.stringify(byFrame) === JSON.stringify(want),
    'drawn at frames ' + JSON.stringify(byFrame) + ', should be ' + JSON.stringify(want),
  );
}

run(main);
