// SPDX-License-Identifier: MIT
// The pointer's decisions (console/web/site/pointer.js) in node, without a
// browser, over tables: the cell under a point of a screen drawn at any
// place and size, the buttons, a tap or not, the wheel's steps on a clock
// passed in, the menu told from the page; and the message protocol.js
// makes of an event, in the form web_keys::mouse_from_page reads.
// Exits 0 when every check passed, 1 on a failure.
'use strict';

const path = require('path');

const ROOT = path.resolve(__dirname, '..', '..');
const SITE = path.join(ROOT, 'console', 'web', 'site');
let failures = 0;

function same(got, want, what) {
  const g = JSON.stringify(got),
    w = JSON.stringify(want);
  if (g !== w) {
    ++failures;
    console.log('FAIL: ' + what + ': got ' + g + ', expected ' + w);
  }
}

// A page (4000 bytes) of blanks with the text of rows written in at
// (x, y): [[x, y, bytes], ...].
function pageWith(writes) {
  const p = new Uint8Array(4000);
  for (let n = 0; n < 2000; ++n) {
    p[2 * n] = 0x20;
    p[2 * n + 1] = 0x07;
  }
  for (const [x, y, bytes] of writes) bytes.forEach((b, i) => (p[2 * (y * 80 + x + i)] = b));
  return p;
}
const blanks = (n) => Array(n).fill(0x20);
const DA = [...blanks(10), 0x84, 0x80, ...blanks(10)];
const NET = [...blanks(10), 0x8d, 0x85, 0x92, ...blanks(9)];

async function main() {
  const { cellAt, buttonName, isTap, WheelSteps, menuShown, onMenu, TAP_MS, WHEEL_PAUSE_MS } = await import(
    path.join(SITE, 'pointer.js')
  );
  const { mouseKey } = await import(path.join(SITE, 'protocol.js'));

  // The cell under a point: a screen of 720x400 at (100, 50), the same
  // screen zoomed to 1.5 (1080x600) at fractional places, a phone's 390 px.
  const plain = { left: 100, top: 50, width: 720, height: 400 };
  const zoomed = { left: 10.5, top: 20.25, width: 1080, height: 600 };
  const phone = { left: 0, top: 60, width: 390, height: 216.66 };
  for (const [rect, x, y, want, what] of [
    [plain, 100, 50, { x: 0, y: 0 }, 'the top left corner'],
    [plain, 108.99, 65.99, { x: 0, y: 0 }, 'the last point of the first cell'],
    [plain, 109, 66, { x: 1, y: 1 }, 'the first of the next'],
    [plain, 819.99, 449.99, { x: 79, y: 24 }, 'the bottom right corner'],
    [plain, 820, 300, null, 'just right of the screen'],
    [plain, 500, 450, null, 'just under it'],
    [plain, 99.99, 300, null, 'just left of it'],
    [plain, 500, 49.99, null, 'just over it'],
    [plain, 100 + 27 * 9 + 4, 50 + 11 * 16 + 8, { x: 27, y: 11 }, 'НЕТ'],
    [zoomed, 10.5 + 27 * 13.5 + 1, 20.25 + 11 * 24 + 1, { x: 27, y: 11 }, 'НЕТ zoomed'],
    [zoomed, 10.5 + 1079.9, 20.25 + 599.9, { x: 79, y: 24 }, 'the corner zoomed'],
    [phone, 48 * (390 / 80) + 1, 60 + 10 * (216.66 / 25) + 1, { x: 48, y: 10 }, 'ДА on a phone'],
    [{ left: 0, top: 0, width: 0, height: 0 }, 0, 0, null, 'a screen not laid out'],
  ])
    same(cellAt(rect, x, y), want, 'cellAt: ' + what);

  for (const [b, want] of [
    [0, 'left'],
    [1, 'middle'],
    [2, 'right'],
    [3, null],
    [5, null],
    [-1, null],
  ])
    same(buttonName(b), want, 'buttonName(' + b + ')');

  // A tap on a screen of 720x400 (cells 9x16): moved less than a cell
  // each way, shorter than TAP_MS.
  const at = (clientX, clientY, t) => ({ clientX, clientY, t });
  const down = at(300, 200, 1000);
  for (const [up, want, what] of [
    [at(300, 200, 1050), true, 'still, short'],
    [at(308.9, 215.9, 1000 + TAP_MS - 1), true, 'almost a cell, almost too long'],
    [at(291.1, 184.1, 1100), true, 'almost a cell the other way'],
    [at(300, 200, 1000 + TAP_MS), false, 'held too long'],
    [at(309, 200, 1050), false, 'a cell sideways'],
    [at(300, 184, 1050), false, 'a cell up'],
    [at(400, 260, 1050), false, 'a swipe'],
  ])
    same(isTap(plain, down, up), want, 'isTap: ' + what);

  // The wheel: [deltaY, deltaMode, t] in turn on one WheelSteps, the steps
  // of each.
  for (const [events, want, what] of [
    [
      [
        [100, 0, 0],
        [100, 0, 10],
        [-100, 0, 20],
      ],
      [1, 1, -1],
      'a mouse in Chromium: a notch each',
    ],
    [
      [
        [3, 1, 0],
        [-3, 1, 5],
      ],
      [1, -1],
      'a mouse in Firefox (lines)',
    ],
    [
      [
        [300, 0, 0],
        [1, 2, 5],
      ],
      [3, 1],
      'notches run together; a page',
    ],
    [
      [
        [50, 0, 0],
        [-66.7, 0, 5],
        [40, 0, 10],
      ],
      [1, -1, 1],
      'a notch at other zooms',
    ],
    [
      [
        [25, 0, 0],
        [25, 0, 10],
        [25, 0, 20],
        [25, 0, 30],
        [25, 0, 40],
      ],
      [0, 0, 0, 1, 0],
      'a touchpad adds up to a notch',
    ],
    [
      [
        [30, 0, 0],
        [30, 0, WHEEL_PAUSE_MS],
        [30, 0, WHEEL_PAUSE_MS + 10],
        [30, 0, WHEEL_PAUSE_MS + 20],
      ],
      [0, 0, 0, 0],
      'begun afresh after a pause',
    ],
    [
      [
        [30, 0, 0],
        [30, 0, 10],
        [30, 0, 20],
        [-30, 0, 30],
        [-30, 0, 40],
        [-30, 0, 50],
        [-30, 0, 60],
      ],
      [0, 0, 0, 0, 0, 0, -1],
      'begun afresh when it turns',
    ],
    [
      [
        [0, 0, 0],
        [0.75, 1, 5],
        [0.75, 1, 6],
        [0.75, 1, 7],
        [0.75, 1, 8],
      ],
      [0, 0, 0, 0, 1],
      'sideways only; parts of lines',
    ],
  ]) {
    const w = new WheelSteps();
    same(
      events.map(([d, m, t]) => w.steps(d, m, t)),
      want,
      'wheel: ' + what,
    );
  }

  // The menu from the page: both items in place; either one missing or
  // moved, or the page of another screen, is no menu.
  for (const [writes, want, what] of [
    [
      [
        [27, 10, DA],
        [27, 11, NET],
      ],
      true,
      'both items',
    ],
    [[[27, 10, DA]], false, 'ДА alone'],
    [[[27, 11, NET]], false, 'НЕТ alone'],
    [
      [
        [28, 10, DA],
        [28, 11, NET],
      ],
      false,
      'a column to the right',
    ],
    [
      [
        [27, 9, DA],
        [27, 10, NET],
      ],
      false,
      'a row up',
    ],
    [
      [
        [27, 10, NET],
        [27, 11, DA],
      ],
      false,
      'the other way round',
    ],
    [[], false, 'a blank page'],
  ])
    same(menuShown(pageWith(writes)), want, 'menuShown: ' + what);
  for (const [cell, want] of [
    [{ x: 26, y: 9 }, true],
    [{ x: 49, y: 12 }, true],
    [{ x: 37, y: 11 }, true],
    [{ x: 25, y: 10 }, false],
    [{ x: 50, y: 10 }, false],
    [{ x: 30, y: 8 }, false],
    [{ x: 30, y: 13 }, false],
    [null, false],
  ])
    same(onMenu(cell), want, 'onMenu(' + JSON.stringify(cell) + ')');

  // The message of an event, as the Worker reads it.
  same(
    mouseKey('press', 'left', 27, 11, 0),
    { t: 'key', key: 'Mouse', code: 'press left 27 11', mods: 0 },
    'mouseKey: a press',
  );
  same(
    mouseKey('release', 'left', -1, -1, 2),
    { t: 'key', key: 'Mouse', code: 'release left -1 -1', mods: 2 },
    'mouseKey: a release off the screen with Ctrl',
  );
  same(
    mouseKey('wheel-down', 'none', 30, 10, 0),
    { t: 'key', key: 'Mouse', code: 'wheel-down none 30 10', mods: 0 },
    'mouseKey: the wheel',
  );

  if (failures) process.exit(1);
  console.log('ok');
}

main().catch((e) => {
  console.log(e);
  process.exit(1);
});
