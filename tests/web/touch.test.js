// SPDX-License-Identifier: MIT
// The row of touch keys on a phone (390x844 at a device pixel ratio of 3,
// touch emulated; Chromium only: Firefox over BiDi emulates no touch): each
// key, tapped, posts its key to the program and leaves the focus in the
// field over the screen (so the phone's keyboard stays); Down then Enter at
// the menu ends the run as НЕТ does; Ctrl+C interrupts; with an on-screen
// keyboard up (the visual viewport made shorter here), the keys just above
// it and the cursor's row above them.
'use strict';

const h = require('./harness');

const kind = h.browserKind();
if (kind !== 'chromium') h.skip('touch is emulated in Chromium only');

const PHONE = { width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true };
// Each key's name for assistive technology and what the program gets:
// key, code, modifier bits (2: Ctrl).
const KEYS = [
  ['Escape', 'Escape', 'Escape', 0],
  ['Tab', 'Tab', 'Tab', 0],
  ['Left arrow', 'ArrowLeft', 'ArrowLeft', 0],
  ['Up arrow', 'ArrowUp', 'ArrowUp', 0],
  ['Down arrow', 'ArrowDown', 'ArrowDown', 0],
  ['Right arrow', 'ArrowRight', 'ArrowRight', 0],
  ['Enter', 'Enter', 'Enter', 0],
  ['Backspace', 'Backspace', 'Backspace', 0],
  ['Control C', 'c', 'KeyC', 2],
];

// A phone's page, the keys posted to the program recorded; the visual
// viewport one the test moves (window.__vv), as an on-screen keyboard would.
async function phone(fn, view = PHONE) {
  await h.withPage(kind, async (first, { browser, site }) => {
    const page = await browser.newPage();
    page.log = [];
    await page.evaluateOnNewDocument(() => {
      window.__posted = [];
      const post = Worker.prototype.postMessage;
      Worker.prototype.postMessage = function (m, ...rest) {
        if (m && m.t === 'key') window.__posted.push([m.key, m.code, m.mods]);
        return post.call(this, m, ...rest);
      };
      const vv = new EventTarget();
      Object.assign(vv, { offsetTop: 0, offsetLeft: 0, scale: 1, width: innerWidth, height: innerHeight });
      Object.defineProperty(window, 'visualViewport', { configurable: true, get: () => vv });
      window.__vv = vv;
    });
    await page.setViewport(view);
    await page.goto(site.url);
    await fn(page);
  });
}

const tap = async (page, name) => page.tap('#touchkeys button[aria-label="' + name + '"]');
const posted = (page) => page.evaluate(() => window.__posted.splice(0));

h.cases([
  [
    'each touch key posts its key, keeps the focus, has a name; the row under the screen',
    () =>
      phone(async (page) => {
        await h.shows(page, 'welcome');
        const row = await page.evaluate(() => {
          const s = document.getElementById('vga').getBoundingClientRect(),
            r = document.getElementById('touchkeys').getBoundingClientRect();
          return {
            visible: r.height > 0 && r.width > 0,
            below: r.top >= s.bottom - 0.01,
            inView: r.bottom <= innerHeight,
            names: [...document.querySelectorAll('#touchkeys button')].map((b) => b.getAttribute('aria-label')),
          };
        });
        h.check(
          row.visible && row.below && row.inView,
          'the row of keys is not shown under the screen: ' + JSON.stringify(row),
        );
        h.equal(
          row.names,
          KEYS.map((k) => k[0]),
          'the keys',
        );
        await page.focus('#typed');
        await posted(page);
        // At the welcome and the name field; Esc and Enter, which may end the
        // program, last, each with a program to take it.
        const order = KEYS.filter((k) => !['Escape', 'Enter'].includes(k[0])).concat(
          KEYS.filter((k) => ['Escape', 'Enter'].includes(k[0])),
        );
        for (const [name, key, code, mods] of order) {
          await h.sleep(300);
          if (await page.evaluate(() => gubTest.ended())) {
            await page.evaluate(() => document.getElementById('restart').click());
            await h.shows(page, 'welcome');
            await page.focus('#typed');
          }
          await tap(page, name);
          h.equal(await posted(page), [[key, code, mods]], name + ' posted');
          h.equal(await page.evaluate(() => document.activeElement.id), 'typed', 'the focus after ' + name);
        }
      }),
  ],
  [
    'Down then Enter at the menu through the touch keys: НЕТ, status 0',
    () =>
      phone(async (page) => {
        await h.pastWelcome(page);
        await h.shows(page, 'name:');
        await h.type(page, 'five.txt');
        await h.press(page, 'Enter');
        await h.shows(page, 'banner:');
        await h.type(page, '5');
        await tap(page, 'Enter');
        await h.shows(page, 'note:5');
        await h.press(page, 'x');
        await h.shows(page, 'menu:5,15,0');
        await tap(page, 'Down arrow');
        await h.shows(page, 'menu:5,15,1', 'НЕТ highlighted');
        await tap(page, 'Enter');
        h.equal(await h.ended(page), { status: 0, interrupted: false }, 'ended()');
        h.check(h.countBytes(5).equals(await h.fileBytes(page, 'five.txt')), 'five.txt is not the count for 5');
      }),
  ],
  [
    "an on-screen keyboard over the cursor's row moves the screen so that the row shows; closed, back",
    async () => {
      for (const [view, shown] of [
        [PHONE, 130],
        [{ ...PHONE, width: 844, height: 390 }, 110],
      ])
        await phone(async (page) => {
          await h.pastWelcome(page);
          await h.shows(page, 'name:');
          const where = () =>
            page.evaluate(() => {
              const r = document.getElementById('vga').getBoundingClientRect(),
                c = gubTest.cursor();
              const k = document.getElementById('touchkeys').getBoundingClientRect();
              return {
                top: r.top + (c.y * r.height) / 25,
                bottom: r.top + ((c.y + 1) * r.height) / 25,
                keysTop: k.top,
                keysBottom: k.bottom,
              };
            });
          const keyboard = (height, offsetTop) =>
            page.evaluate(
              (hh, o) => {
                Object.assign(window.__vv, { height: hh, offsetTop: o });
                window.__vv.dispatchEvent(new Event('resize'));
              },
              height,
              offsetTop,
            );
          const at = view.width + 'x' + view.height;
          const open = await where();
          h.check(
            open.bottom > shown - (open.keysBottom - open.keysTop),
            at + ': the row shows already above the keys in ' + shown + ' px: ' + JSON.stringify(open),
          );
          await keyboard(shown, 0);
          const up = await where();
          h.check(
            up.top >= 0 && up.bottom <= up.keysTop && up.keysBottom <= shown + 0.01,
            at + ": the cursor's row and the keys under it not in the " + shown + ' px left: ' + JSON.stringify(up),
          );
          // Scrolled: the part left starts lower.
          await keyboard(shown, 40);
          const scrolled = await where();
          h.check(
            scrolled.top >= 40 && scrolled.bottom <= scrolled.keysTop && scrolled.keysBottom <= 40 + shown + 0.01,
            at + ': the row and the keys not in view when scrolled: ' + JSON.stringify(scrolled),
          );
          await keyboard(view.height, 0);
          h.equal(await where(), open, at + ': the row after the keyboard closed');
        }, view);
    },
  ],
  [
    'Ctrl+C through the touch keys at the menu interrupts the program',
    () =>
      phone(async (page) => {
        await h.pastWelcome(page);
        await h.shows(page, 'name:');
        await h.toTheNote(page, 'd.txt', '2');
        await h.press(page, 'x');
        await h.shows(page, 'menu:2,3,0');
        await tap(page, 'Control C');
        h.equal(await h.ended(page), { status: 130, interrupted: true }, 'ended()');
      }),
  ],
]);
