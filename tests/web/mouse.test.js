// SPDX-License-Identifier: MIT
// The mouse and a finger on the page's screen, through the real page, in a
// desktop window, zoomed to 1.5 at 1.5 device pixels, and at a phone's size
// (touch emulated in Chromium; Firefox over BiDi emulates none, so there
// the phone's size gets the mouse): a click or a tap at the welcome and at
// the size note goes on; a press on ДА released on НЕТ, or off the canvas,
// or taken by a drag of text, does nothing, nor does Shift with a click or
// a press whose release never came; the wheel over the menu moves the bar
// and not the page,
// the wheel elsewhere scrolls it; one click on НЕТ moves the bar, a second
// one gives the farewell. The phone's keyboard is asked for at the prompts
// alone. What the page posts is the form the Worker reads.
'use strict';

const h = require('./harness');

const kind = h.browserKind();
const chromium = kind === 'chromium';

const SIZES = [
  ['a desktop window', { width: 1280, height: 800 }, 1, false],
  ['zoomed to 1.5 at 1.5 device pixels', { width: 1280, height: 800, deviceScaleFactor: 1.5 }, 1.5, false],
  [
    chromium ? 'a phone, by touch' : 'a phone, by the mouse',
    { width: 390, height: 844, deviceScaleFactor: 3, isMobile: chromium, hasTouch: chromium },
    1,
    chromium,
  ],
];

// Every mouse message the page posts to the Worker, in window.__mouse;
// whether the page kept each wheel event from scrolling, in window.__wheel.
function watchMouse() {
  window.__mouse = [];
  window.__wheel = [];
  window.addEventListener('wheel', (e) => window.__wheel.push(e.defaultPrevented));
  const post = Worker.prototype.postMessage;
  Worker.prototype.postMessage = function (m, ...rest) {
    if (m && m.t === 'key' && m.key === 'Mouse') window.__mouse.push(m.code + ' ' + m.mods);
    return post.call(this, m, ...rest);
  };
}
const posted = (page) => page.evaluate(() => window.__mouse.splice(0));

// The middle of a cell in the window's CSS pixels (outside the screen for
// a cell off it), and the document's scroll.
async function point(page, x, y) {
  return page.evaluate(
    (x, y) => {
      const r = document.getElementById('vga').getBoundingClientRect();
      return [r.left + ((x + 0.5) * r.width) / 80, r.top + ((y + 0.5) * r.height) / 25];
    },
    x,
    y,
  );
}
const scrolled = (page) => page.evaluate(() => document.scrollingElement.scrollTop);

// Waits until fn(page) gives want, or fails after a generous deadline.
async function until(page, fn, want, what) {
  const end = Date.now() + 15000;
  let got;
  while (JSON.stringify((got = await fn(page))) !== JSON.stringify(want)) {
    if (Date.now() > end) throw new Error(what + ': got ' + JSON.stringify(got) + ', expected ' + JSON.stringify(want));
    await h.sleep(25);
  }
}

const inputMode = (page) => page.evaluate(() => document.getElementById('typed').inputMode);

// A click, or a tap by touch, on a cell.
async function click(page, touch, x, y) {
  const [px, py] = await point(page, x, y);
  if (touch) await page.touchscreen.tap(px, py);
  else await page.mouse.click(px, py);
}

// A point of the window off the canvas (a corner of the window).
async function offCanvas(page) {
  return page.evaluate(() => {
    const r = document.getElementById('vga').getBoundingClientRect();
    const w = innerWidth,
      h = innerHeight;
    const off = ([x, y]) => x < r.left || x >= r.right || y < r.top || y >= r.bottom;
    return [
      [2, 2],
      [w - 3, 2],
      [2, h - 3],
      [w - 3, h - 3],
    ].find(off);
  });
}

// A press on a cell released on another cell (to) or at a point of the
// window (at), the pointer moving between.
async function drag(page, from, { to, at }) {
  const a = await point(page, ...from),
    b = at || (await point(page, ...to));
  await page.mouse.move(a[0], a[1]);
  await page.mouse.down();
  await page.mouse.move(b[0], b[1], { steps: 3 });
  await page.mouse.up();
}

async function wheel(page, x, y, deltaY) {
  const [px, py] = await point(page, x, y);
  await page.mouse.move(px, py);
  await page.mouse.wheel({ deltaY });
}

// ДА and НЕТ: a cell of each item (rows 10 and 11, columns 27 to 48).
const DA = [30, 10],
  NET = [45, 11];

const list = SIZES.map(([name, view, zoom, touch]) => [
  name,
  () =>
    h.withPage(
      kind,
      async (page) => {
        await page.setViewport(view);
        await page.evaluate((zoom) => {
          document.documentElement.style.zoom = String(zoom);
          // Room to scroll, to see that the wheel over the menu does not.
          const room = document.createElement('div');
          room.style.height = '3000px';
          document.body.append(room);
        }, zoom);
        await h.shows(page, 'welcome', 'the welcome');
        h.equal(await inputMode(page), 'none', 'the keyboard asked for at the welcome');
        await click(page, touch, 40, 10);
        await h.shows(page, 'name:', 'the name field after a click at the welcome');
        h.equal(await posted(page), ['press left 40 10 0', 'release left 40 10 0'], 'posted for the click');
        await until(page, inputMode, 'text', 'the keyboard asked for at the name');
        await h.type(page, 'm.txt');
        await h.press(page, 'Enter');
        await h.shows(page, 'banner:', 'the banner');
        h.equal(await inputMode(page), 'text', 'the keyboard asked for at the digits');
        await h.type(page, '5');
        await h.press(page, 'Enter');
        await h.shows(page, 'note:5', 'the size note');
        await until(page, inputMode, 'none', 'the keyboard asked for at the note');
        await click(page, touch, 0, 0);
        await h.shows(page, 'menu:5,15,0', 'the menu after a click at the note');
        h.equal(await inputMode(page), 'none', 'the keyboard asked for at the menu');
        await posted(page);

        if (!touch) {
          // Pressed on ДА, released on НЕТ, then off the canvas: nothing.
          // Were either a click, the click on ДА below would pick it. Each
          // drag selects text; the next starts with none selected.
          const unselect = () => page.evaluate(() => document.getSelection().removeAllRanges());
          await unselect();
          await drag(page, DA, { to: NET });
          await unselect();
          const off = await offCanvas(page);
          h.check(off, 'no corner of the window off the canvas');
          await drag(page, DA, { at: off });
          // A drag of selected text takes the pointer (pointercancel): a
          // release off the screen.
          await page.evaluate(() => {
            const rows = document.getElementById('screen-text').children;
            document.getSelection().setBaseAndExtent(rows[8].firstChild, 0, rows[13].firstChild, 80);
          });
          await drag(page, DA, { to: NET });
          await unselect();
          h.equal(
            await posted(page),
            [
              'press left 30 10 0',
              'release left 45 11 0',
              'press left 30 10 0',
              'release left -1 -1 0',
              'press left 30 10 0',
              'release left -1 -1 0',
            ],
            'posted for the drags',
          );
          // Shift with a click is the browser's: nothing posted.
          await page.keyboard.down('Shift');
          await click(page, false, ...NET);
          await page.keyboard.up('Shift');
          await unselect();
          h.equal(await posted(page), [], 'posted for Shift+click');
          await click(page, false, ...DA);
          // The wheel over the menu: the bar down and up, the page still.
          const top = await scrolled(page);
          await wheel(page, ...DA, 100);
          await h.shows(page, 'menu:5,15,1', 'НЕТ after the wheel down');
          await wheel(page, ...NET, -100);
          await h.shows(page, 'menu:5,15,0', 'ДА after the wheel up');
          h.equal(await page.evaluate(() => window.__wheel.splice(0)), [true, true], 'the wheel kept from the page');
          h.equal(await scrolled(page), top, 'the scroll after the wheel over the menu');
          h.equal(
            (await posted(page)).filter((m) => m.startsWith('wheel')),
            ['wheel-down none 30 10 0', 'wheel-up none 45 11 0'],
            'posted for the wheel',
          );
          // Elsewhere the wheel is the page's, and the program is posted nothing.
          await wheel(page, 5, 3, 100);
          await until(
            page,
            async (p) => (await scrolled(p)) > top,
            true,
            'the page scrolled by the wheel off the menu',
          );
          h.equal(await posted(page), [], 'posted for the wheel off the menu');
          h.equal(
            await page.evaluate(() => window.__wheel.splice(0)),
            [false],
            'the wheel off the menu left to the page',
          );
          await page.evaluate((top) => document.scrollingElement.scrollTo(0, top), top);
          await until(page, scrolled, top, 'the scroll back');
        }

        // A press whose release never comes (as when a context menu takes
        // it) ends as a cancel at the next one.
        if (!touch) {
          await page.evaluate(
            ([x, y]) =>
              document.getElementById('screen').dispatchEvent(
                new PointerEvent('pointerdown', {
                  bubbles: true,
                  pointerId: 1,
                  pointerType: 'mouse',
                  clientX: x,
                  clientY: y,
                }),
              ),
            await point(page, ...DA),
          );
          await posted(page);
        }
        // One click on НЕТ moves the bar, the second gives the farewell.
        await click(page, touch, ...NET);
        await h.shows(page, 'menu:5,15,1', 'НЕТ after one click on it');
        if (!touch)
          h.equal(
            await posted(page),
            ['release left -1 -1 0', 'press left 45 11 0', 'release left 45 11 0'],
            'posted after a press whose release never came',
          );
        h.equal(await page.evaluate(() => gubTest.ended()), null, 'the end after one click on НЕТ');
        await click(page, touch, ...NET);
        await h.shows(page, 'farewell', 'the farewell after the second click');
        h.equal(await h.ended(page), { status: 0, interrupted: false }, 'the end');
      },
      { init: watchMouse },
    ),
]);

// From the welcome to the menu after a count of 1 into the file named.
async function toTheMenu(page, name) {
  await h.pastWelcome(page);
  await h.shows(page, 'name:', 'the name field');
  await h.toTheNote(page, name, '1');
  await h.press(page, 'x');
  await h.shows(page, 'menu:1,1,0', 'the menu');
}

list.push([
  'an item chosen at its cell, as a screen reader activates it',
  () =>
    h.withPage(
      kind,
      async (page) => {
        await toTheMenu(page, 'c.txt');
        await page.evaluate(() => gubTest.chooseItem(1, 2, { x: 27, y: 11 }));
        await h.shows(page, 'farewell', 'the farewell');
        h.equal(await h.ended(page), { status: 0, interrupted: false }, 'the end');
      },
      { init: watchMouse },
    ),
]);

list.push([
  "a screen reader activates НЕТ in the screen's text: it is chosen",
  () =>
    h.withPage(
      kind,
      async (page) => {
        await toTheMenu(page, 'r.txt');
        // The option named НЕТ, clicked as a screen reader activates it.
        const option = await page.waitForFunction(
          () =>
            [...document.querySelectorAll('#screen-read [role=listbox] [role=option]')].find((o) =>
              o.textContent.includes('НЕТ'),
            ),
          { timeout: 15000, polling: 50 },
        );
        await option.evaluate((o) => o.click());
        await h.shows(page, 'farewell', 'the farewell');
        h.equal(await h.ended(page), { status: 0, interrupted: false }, 'the end');
        h.equal(
          await posted(page),
          ['press left 27 11 0', 'release left 27 11 0', 'press left 27 11 0', 'release left 27 11 0'],
          'posted for the activation',
        );
      },
      { init: watchMouse },
    ),
]);

h.cases(list);
