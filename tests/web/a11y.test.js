// SPDX-License-Identifier: MIT
// The page for the keyboard alone and for screen readers: the way from the
// screen to the panel and back, the focus after the end and after a control
// of the panel; the screen's text in the accessibility tree and over the
// canvas, the live region, axe-core's findings; Copy, paste and an input
// method's composition.
'use strict';

const childProcess = require('child_process');
const fs = require('fs');
const h = require('./harness');

const kind = h.browserKind();
const chromium = kind === 'chromium';

// The code point shown for each code page 866 byte, from the C++ table.
const CP866 = JSON.parse(
  childProcess.execFileSync(
    process.env.GUB_WEB_EXPECTED || require('path').join(h.ROOT, 'build', 'tools', 'web_expected'),
    ['--cp866'],
    { encoding: 'utf8' },
  ),
);

// A page's text as a listener or the clipboard gets it: 25 rows, trailing
// blanks left out.
function decode(page) {
  const rows = [];
  for (let y = 0; y < 25; ++y) {
    let s = '';
    for (let x = 0; x < 80; ++x) s += String.fromCodePoint(CP866[page[2 * (y * 80 + x)]] || 0x20);
    rows.push(s.replace(/[ \u00a0]+$/, ''));
  }
  return rows.join('\n');
}

const active = (page) =>
  page.evaluate(() => {
    const a = document.activeElement;
    return a
      ? (a.id || (a.tagName === 'BUTTON' && a.textContent) || a.tagName) + (a.closest('#side') ? ' (panel)' : '')
      : null;
  });

// Waits until the screen's text has looked at the latest page (its rows
// show it), so that the next key's change is told against it.
const looked = (page) =>
  page.waitForFunction(
    () =>
      Array.from(document.getElementById('screen-text').children, (r) => r.textContent.replace(/[ \u00a0]+$/, '')).join(
        '\n',
      ) === window.gubTest.text(),
    { polling: 50, timeout: 15000 },
  );

// What the live region holds now.
const said = (page) => page.evaluate(() => document.getElementById('said').textContent);

async function waitSaid(page, want, what) {
  const until = Date.now() + h.DEADLINE;
  let got;
  for (;;) {
    got = await said(page);
    if (got === want) return;
    if (Date.now() > until)
      throw new Error(what + ': the live region holds ' + JSON.stringify(got) + ', expected ' + JSON.stringify(want));
    await h.sleep(50);
  }
}

// The names of the accessibility tree's nodes (the browser's own, through
// its protocol), and the roles it gives.
async function tree(page) {
  const snap = await page.accessibility.snapshot({ interestingOnly: false });
  const names = [],
    roles = [],
    selected = [];
  (function walk(n) {
    if (!n) return;
    if (n.name) names.push(n.name);
    roles.push(n.role);
    if (n.role === 'option' && n.selected) selected.push(n.name);
    for (const c of n.children || []) walk(c);
  })(snap);
  return { text: names.join('\n'), roles, selected };
}

async function treeHolds(page, lines, what) {
  const until = Date.now() + h.DEADLINE;
  let t;
  for (;;) {
    t = await tree(page);
    const missing = lines.filter((l) => !t.text.includes(l));
    if (!missing.length) break;
    if (Date.now() > until) throw new Error(what + ': the accessibility tree lacks ' + JSON.stringify(missing));
    await h.sleep(100);
  }
  h.check(!t.roles.includes('canvas') && !t.roles.includes('img'), what + ': the canvas is in the tree');
  // What is read is the windows' text: no desktop shade, no frame lines.
  const noise = t.text.match(/[\u2591-\u2593\u2500-\u257f]/);
  h.check(!noise, what + ': shade or frame in the tree (' + (noise && JSON.stringify(noise[0])) + ')');
  return t;
}

const AXE = fs.readFileSync(require.resolve('axe-core'), 'utf8');

async function axe(page, what) {
  if (!(await page.evaluate(() => !!window.axe))) await page.evaluate(AXE);
  const found = await page.evaluate(async () => {
    const r = await window.axe.run(document, { resultTypes: ['violations'] });
    return r.violations
      .filter((v) => v.impact === 'serious' || v.impact === 'critical')
      .map((v) => v.id + ': ' + v.nodes.map((n) => n.target.join(' ')).join(', '));
  });
  h.equal(found, [], what + ': serious or critical findings of axe-core');
}

// The clipboard as the page's own code may use it (Chromium asks for the
// permission, Firefox allows it to the page's own code of a user's action).
async function allowClipboard(page, browser) {
  if (chromium)
    await browser
      .defaultBrowserContext()
      .overridePermissions(new URL(page.url()).origin, [
        'clipboard-read',
        'clipboard-write',
        'clipboard-sanitized-write',
      ]);
}

async function setClipboard(page, text) {
  await page.evaluate((t) => navigator.clipboard.writeText(t), text);
}

// What Copy puts on the clipboard (Firefox's page may write the clipboard
// but not read it back: there what it writes).
async function copied(page) {
  if (chromium) {
    await page.evaluate(() => navigator.clipboard.writeText(''));
    await page.click('#copy');
    await page.waitForFunction(() => navigator.clipboard.readText().then((t) => t !== ''), { polling: 50 });
    return page.evaluate(() => navigator.clipboard.readText());
  }
  await page.evaluate(() => {
    window.copiedText = null;
    navigator.clipboard.writeText = (t) => {
      window.copiedText = t;
      return Promise.resolve();
    };
  });
  await page.click('#copy');
  return page.evaluate(() => window.copiedText);
}

// Stays on a screen for a while: the program still waits there.
async function stays(page, name, what) {
  await h.shows(page, name, what);
  await h.sleep(500);
  await h.shows(page, name, what + ', still');
  h.check(!(await page.evaluate(() => gubTest.ended())), what + ': the program ended');
}

// From the empty name field to the menu of a count of 5 into f.
async function toMenu(page) {
  await h.toTheNote(page, 'f', '5');
  await h.press(page, 'x');
  await h.shows(page, 'menu:5,15,0');
}

h.cases([
  [
    'the keyboard alone: Ctrl+Shift+F to the panel and Esc back, the program gets neither',
    () =>
      h.withPage(kind, async (page) => {
        await h.pastWelcome(page);
        await h.shows(page, 'name:', 'the empty name field');
        // The screen shows that it has the keys.
        h.check(
          await page.evaluate(() => getComputedStyle(document.getElementById('screen')).outlineStyle !== 'none'),
          'no focus ring on the screen',
        );
        await h.press(page, 'F', ['Control', 'Shift']);
        h.check(/\(panel\)$/.test(await active(page)), 'the focus after Ctrl+Shift+F: ' + (await active(page)));
        h.check(
          await page.evaluate(() => getComputedStyle(document.getElementById('screen')).outlineStyle === 'none'),
          'a focus ring on the screen while the panel has the focus',
        );
        await h.press(page, 'x');
        await stays(page, 'name:', 'the name field empty after the combination and a key in the panel');
        await h.press(page, 'Escape');
        h.equal(await active(page), 'typed', 'the focus after Esc in the panel');
        await h.type(page, 'ab');
        await h.shows(page, 'name:ab', 'the letters typed after coming back');
        // Tab on the screen is the program's.
        await h.press(page, 'Tab');
        h.equal(await active(page), 'typed', 'the focus after Tab on the screen');
      }),
  ],

  [
    'the keyboard alone: at the end the focus is on how it ended, then Start again; the hidden field no Tab stop',
    () =>
      h.withPage(kind, async (page) => {
        await h.pastWelcome(page);
        await h.shows(page, 'name:', 'the empty name field');
        // The window given the focus back: the field focused anew (a
        // screen reader that lost its focus mode on the way finds it again).
        const refocused = await page.evaluate(
          () =>
            new Promise((resolve) => {
              const f = document.getElementById('typed');
              let blurred = false;
              f.addEventListener('blur', () => (blurred = true), { once: true });
              f.addEventListener('focus', () => resolve(blurred), { once: true });
              window.dispatchEvent(new FocusEvent('focus'));
              setTimeout(() => resolve('no focus event'), 5000);
            }),
        );
        h.equal(refocused, true, 'the field focused anew when the window got the focus back');
        h.equal(await active(page), 'typed', 'the focus after the window got it back');
        await h.press(page, 'Enter');
        await h.shows(page, 'create_error:', 'the create error of the empty name');
        await h.press(page, 'x');
        h.equal(await h.ended(page), { status: 1, interrupted: false }, 'the end');
        h.equal(await active(page), 'ending (panel)', 'the focus at the end');
        // (Keys typed ahead at the end: endings.test.js.)
        await h.press(page, 'Tab');
        h.equal(await active(page), 'restart (panel)', 'the focus after Tab from the ending');
        // The hidden field is no Tab stop once the program has ended.
        const stop = () => page.evaluate(() => document.getElementById('typed').tabIndex);
        h.equal(await stop(), -1, 'the hidden field in the Tab order after the end');
        const why = await page.evaluate(() => document.getElementById('ending').textContent);
        h.check(why.includes('status 1: the file \u201c\u201d could not be created'), 'the reason of the end: ' + why);
        await page.click('#vga');
        h.equal(await active(page), 'typed', 'the focus after a click on the screen');
        await h.press(page, 'Tab');
        let n = 1;
        while ((await active(page)) !== 'restart (panel)' && n < 12) {
          await h.press(page, 'Tab');
          ++n;
        }
        h.equal(await active(page), 'restart (panel)', 'the focus after Tab from the screen, ' + n + ' times');
        await h.press(page, 'Enter');
        await h.shows(page, 'welcome', 'the welcome of a new run');
        h.equal(await active(page), 'typed', 'the focus in the new run');
        h.equal(await stop(), 0, 'the hidden field in the Tab order of the new run');
      }),
  ],

  [
    'the keyboard alone: after Save at the name field the letters typed go to the name',
    () =>
      h.withPage(kind, async (page) => {
        await h.pastWelcome(page);
        await h.run(page, 'f', '1', 1, 0);
        await h.shows(page, 'name:', 'the name field of the next run');
        await page.evaluate(() => gubTest.listed());
        await page.waitForSelector('#files button:not([disabled])');
        // The save dialog of a browser that has one, cancelled.
        await page.evaluate(() => {
          if (window.showSaveFilePicker)
            window.showSaveFilePicker = () => Promise.reject(new DOMException('no', 'AbortError'));
        });
        await page.click('#files button');
        await h.sleep(200);
        await h.type(page, 'cd');
        await h.shows(page, 'name:cd', 'the letters typed after Save');
        // The same with the keyboard: to the panel, Enter on Save. (Firefox's
        // download takes the window's focus away, headless for good.)
        if (!chromium) return;
        await h.press(page, 'F', ['Control', 'Shift']);
        let n = 0;
        while ((await active(page)) !== 'Save (panel)' && n < 12) {
          await h.press(page, 'Tab');
          ++n;
        }
        h.equal(await active(page), 'Save (panel)', 'Save reached with Tab');
        await h.press(page, 'Enter');
        for (const until = Date.now() + h.DEADLINE; (await active(page)) !== 'typed' && Date.now() < until;)
          await h.sleep(50);
        h.equal(await active(page), 'typed', 'the focus after Enter on Save');
        await h.type(page, 'e');
        await h.shows(page, 'name:cde', 'the letter typed after Enter on Save');
      }),
  ],

  [
    'the screen as text: the accessibility tree, the layer over the canvas, the languages',
    () =>
      h.withPage(kind, async (page) => {
        h.equal(
          await page.evaluate(async () =>
            Array.from((await import('./screen_text.js')).CP866, (c) => c.codePointAt(0)),
          ),
          CP866,
          "the page's code page 866",
        );
        h.equal(
          await page.evaluate(() => [
            document.documentElement.lang,
            document.getElementById('screen-text').lang,
            document.getElementById('said').lang,
            document.getElementById('vga').getAttribute('aria-hidden'),
          ]),
          ['en', 'ru', 'ru', 'true'],
          'the languages and the canvas hidden',
        );
        const steps = [
          [
            'welcome',
            ['Добро пожаловать', "Gub's Count", 'Версия 1.3', '-- Thanx for using --'],
            () => h.press(page, 'x'),
          ],
          [
            'name:',
            ["Gub's count", 'Введите имя файла'],
            async () => {
              await h.type(page, 'f');
              await h.press(page, 'Enter');
            },
          ],
          [
            'banner:',
            [
              'Программа пишет в файл числа от 1',
              'до N, после',
              'числа j ставит j ГЫ.',
              'Введите N (от 1 до 32767) и Enter:',
            ],
            async () => {
              await h.type(page, '5');
              await h.press(page, 'Enter');
            },
          ],
          ['note:5', ['Примерный объем файла - (В будущей разраб'], () => h.press(page, 'x')],
          [
            'menu:5,15,0',
            ['Посчитать еще раз?', 'ДА', 'НЕТ'],
            async () => {
              await h.press(page, 'ArrowDown');
              await h.press(page, 'Enter');
            },
          ],
          ['farewell', ['До свидания!', 'Работа окончена', "Gub's Count, версия 1.3"], null],
        ];
        for (const [name, lines, next] of steps) {
          const shown = await h.shows(page, name);
          // (The live region, which holds some of it too, emptied first.)
          await h.sleep(300);
          await page.evaluate(() => document.getElementById('said').replaceChildren());
          // (Firefox's protocol, WebDriver BiDi, gives no accessibility tree.)
          if (chromium) {
            const t = await treeHolds(page, lines, name);
            // The menu a choice, the bar's item marked as selected.
            if (name.startsWith('menu:')) h.equal(t.selected, ['ДА'], name + ': the selected item in the tree');
          }
          // The layer holds the page's text row by row, over the canvas, its
          // rows as wide as the canvas.
          const layer = await page.evaluate(() => {
            const l = document.getElementById('screen-text'),
              c = document.getElementById('vga');
            const lr = l.getBoundingClientRect(),
              cr = c.getBoundingClientRect();
            return {
              rows: Array.from(l.children, (r) => r.textContent.replace(/[ \u00a0]+$/, '')),
              widths: Array.from(l.children, (r) => r.getBoundingClientRect().width),
              layer: [lr.left, lr.top, lr.width, lr.height],
              canvas: [cr.left, cr.top, cr.width, cr.height],
            };
          });
          const until = Date.now() + h.DEADLINE;
          while (layer.rows.join('\n') !== decode(shown.page) && Date.now() < until) {
            await h.sleep(100);
            layer.rows = await page.evaluate(() =>
              Array.from(document.getElementById('screen-text').children, (r) =>
                r.textContent.replace(/[ \u00a0]+$/, ''),
              ),
            );
          }
          h.equal(layer.rows.join('\n'), decode(shown.page), name + ': the rows of the layer');
          h.equal(layer.layer.map(Math.round), layer.canvas.map(Math.round), name + ': the layer over the canvas');
          for (const w of layer.widths)
            h.check(
              Math.abs(w - layer.canvas[2]) < 1.5,
              name + ': a row ' + w + ' px wide on a canvas of ' + layer.canvas[2],
            );
          if (next) await next();
        }
      }),
  ],

  [
    'the live region: a new window, a letter echoed, the menu item, the bar in tenths',
    () =>
      h.withPage(kind, async (page) => {
        await h.shows(page, 'welcome');
        await waitSaid(page, "Добро пожаловать Gub's Count Версия 1.3 -- Thanx for using --", 'the welcome');
        await h.press(page, 'x');
        await h.shows(page, 'name:');
        await waitSaid(page, "Gub's count \nВведите имя файла", 'the name field');
        // A letter typed is the screen reader's own echo: not told; one
        // rubbed out is, the same one twice too.
        await page.evaluate(() => {
          window.gubTold = [];
          const said = document.getElementById('said');
          new MutationObserver(() => window.gubTold.push(said.textContent)).observe(said, { childList: true });
        });
        for (const [key, name] of [
          ['a', 'a'],
          ['a', 'aa'],
          ['Backspace', 'a'],
          ['f', 'af'],
          ['Backspace', 'a'],
        ]) {
          await h.press(page, key);
          await h.shows(page, 'name:' + name);
          await looked(page);
        }
        await page.waitForFunction(() => window.gubTold.length >= 2, { polling: 50, timeout: 15000 }).catch(() => {});
        h.equal(await page.evaluate(() => window.gubTold), ['a', 'f'], 'told as the name was typed');
        await h.press(page, 'Enter');
        await h.shows(page, 'banner:');
        await waitSaid(
          page,
          'Программа пишет в файл числа от 1 \nдо N, после \nчисла j ставит j ГЫ. \nВведите N (от 1 до 32767) и Enter:',
          'the banner',
        );
        await h.press(page, '5');
        await h.shows(page, 'banner:5');
        await looked(page);
        await h.press(page, 'Enter');
        await h.shows(page, 'note:5');
        await waitSaid(page, 'Примерный объем файла - (В будущей разраб', 'the size note');
        await h.press(page, 'x');
        await h.shows(page, 'menu:5,15,0');
        await waitSaid(page, 'Посчитать еще раз? ДА НЕТ \nДА, 1 of 2', 'the bar and the menu');
        await h.press(page, 'ArrowDown');
        await h.shows(page, 'menu:5,15,1');
        await waitSaid(page, 'НЕТ, 2 of 2', 'Down at the menu');
        await h.press(page, 'ArrowUp');
        await waitSaid(page, 'ДА, 1 of 2', 'Up at the menu');
        await h.press(page, 'ArrowDown');
        await h.press(page, 'Enter');
        await h.shows(page, 'farewell');
        await waitSaid(
          page,
          "До свидания! Работа окончена Gub's Count, версия 1.3 -- Thanx for using --",
          'the farewell',
        );
        // The bar told in tenths, each once, from the pages as the count
        // draws them.
        const ex = h.screens(
          'progress:5,0',
          'progress:5,4',
          'progress:5,5',
          'progress:5,20',
          'progress:5,21',
          'progress:5,42',
        );
        const told = await page.evaluate(async (ex) => {
          const { describe } = await import('./screen_text.js');
          const memo = { bar: null, tenths: 0 };
          const order = [
            'progress:5,0',
            'progress:5,4',
            'progress:5,5',
            'progress:5,20',
            'progress:5,21',
            'progress:5,42',
          ];
          const out = [];
          for (let i = 1; i < order.length; ++i)
            out.push(describe(ex[order[i - 1]].page, ex[order[i]].page, ex[order[i]].cursor, memo));
          return out;
        }, ex);
        h.equal(told, [[], ['10 %'], ['40 %'], ['50 %'], ['100 %']], 'the bar at 4, 5, 20, 21 and 42 of its 42 blocks');
        // A message written over windows and wrapped to the next row is told
        // whole, whichever page the last look saw before it.
        const err = h.screens('note:100', 'welcome', 'write_error:100,42');
        const fromNote = await page.evaluate(async (ex) => {
          const { describe } = await import('./screen_text.js');
          return ['note:100', 'welcome'].map((b) =>
            describe(ex[b].page, ex['write_error:100,42'].page, ex['write_error:100,42'].cursor, {
              bar: null,
              tenths: 0,
            }),
          );
        }, err);
        for (const [i, b] of [
          [0, 'the size note'],
          [1, 'the welcome'],
        ])
          h.check(
            fromNote[i].includes('Ошибка записи файла! Нажмите что-нибудь!'),
            'the write error after ' + b + ': ' + JSON.stringify(fromNote[i]),
          );
      }),
  ],

  [
    'the live region: a character typed or pasted and rubbed out is told as itself, frames, shades and the blank FFh too',
    () =>
      h.withPage(kind, async (page) => {
        const clear = () => page.evaluate(() => document.getElementById('said').replaceChildren());
        // As an on-screen keyboard types and a paste gives text: the page's
        // field takes them as input events.
        const enter = (how, ch) =>
          page.evaluate(
            (how, ch) =>
              document
                .getElementById('typed')
                .dispatchEvent(
                  new InputEvent('beforeinput', { inputType: how, data: ch, bubbles: true, cancelable: true }),
                ),
            how,
            ch,
          );
        await h.pastWelcome(page);
        await h.shows(page, 'name:', 'the empty name field');
        await waitSaid(page, "Gub's count \nВведите имя файла", 'the name field');
        const cases = [
          ['insertText', '\u2591'],
          ['insertFromPaste', '\u2591'], // B0h, the first shade
          ['insertText', '\u2592'],
          ['insertFromPaste', '\u2593'], // B1h, B2h
          ['insertText', '\u2502'],
          ['insertFromPaste', '\u2551'], // B3h, BAh
          ['insertText', '\u253c'],
          ['insertFromPaste', '\u2550'], // C5h, CDh
          ['insertText', '\u2518'],
          ['insertFromPaste', '\u250c'], // D9h, DAh
          ['insertText', '\u2588'],
          ['insertFromPaste', '\u2590'], // DBh, DEh
          ['insertText', '\u2580'],
          ['insertFromPaste', '\u2580'], // DFh, the last of them
          ['insertText', '\u00a0'],
          ['insertFromPaste', '\u00a0'], // FFh, the blank
          ['insertText', '\u2219'],
          ['insertFromPaste', '\u0436'], // F9h, a Cyrillic letter
        ];
        for (const [how, ch] of cases) {
          const what = how + ' U+' + ch.codePointAt(0).toString(16);
          await clear();
          await enter(how, ch);
          await h.shows(page, 'name:' + ch, what);
          await looked(page);
          // Rubbed out, the character is told.
          await clear();
          await h.press(page, 'Backspace');
          await h.shows(page, 'name:', what + ', rubbed out');
          await waitSaid(page, ch, what + ', rubbed out');
        }
      }),
  ],

  [
    'the live region: after ДА the next count is told in tenths again, as the first was',
    () => {
      // The pages as the program draws them, handed to the page in place of
      // its Worker's, each once the page has looked at the one before (its
      // rows over the canvas show it).
      const init = () => {
        const Original = window.Worker;
        window.Worker = function (url, options) {
          const w = new Original(url, options);
          let handler = null;
          w.addEventListener('message', (m) => {
            if (handler && !(m.data && m.data.t === 'page')) handler.call(w, m);
          });
          Object.defineProperty(w, 'onmessage', {
            get: () => handler,
            set: (f) => {
              handler = f;
            },
          });
          window.gubShowPage = (d) => handler.call(w, { data: d });
          return w;
        };
      };
      return h.withPage(
        kind,
        async (page) => {
          await page.waitForFunction(() => window.gubShowPage, { polling: 50, timeout: 15000 });
          await page.evaluate(() => {
            window.gubTold = [];
            const said = document.getElementById('said');
            new MutationObserver(() => window.gubTold.push(said.textContent)).observe(said, { childList: true });
          });
          // Each page of the bar, and what is told when the page looks at it
          // (null: nothing; undefined: the new window, not looked at here).
          const bar = [
            [0, undefined],
            [4, null],
            [5, '10 %'],
            [8, null],
            [9, '20 %'],
            [13, '30 %'],
            [17, '40 %'],
            [21, '50 %'],
            [26, '60 %'],
            [30, '70 %'],
            [33, null],
            [34, '80 %'],
            [38, '90 %'],
            [41, null],
            [42, '100 %'],
          ];
          const count = bar.map(([blocks, told]) => ['progress:5,' + blocks, told]);
          const steps = [
            ['name:', undefined],
            ['banner:', undefined],
            ['banner:5', undefined],
            ['note:5', undefined],
            ...count,
            ['menu:5,42,0', undefined],
          ];
          // Two runs: the second's name field after ДА at the first's menu.
          const sequence = [...steps, ...steps];
          const ex = h.screens(...new Set(sequence.map(([n]) => n)));
          let seen = 0;
          for (const [i, [name, want]] of sequence.entries()) {
            const what = (i < sequence.length / 2 ? 'the first count, ' : 'the second count, ') + name;
            const shown = ex[name];
            await page.evaluate(
              (s) =>
                window.gubShowPage({
                  t: 'page',
                  page: Uint8Array.from(s.page),
                  x: s.cursor.x,
                  y: s.cursor.y,
                  visible: s.cursor.visible,
                }),
              shown,
            );
            await page
              .waitForFunction(
                (want) =>
                  Array.from(document.querySelectorAll('#screen-text div'), (r) =>
                    r.textContent.replace(/[ \u00a0]+$/, ''),
                  ).join('\n') === want,
                { polling: 20, timeout: 10000 },
                decode(shown.page),
              )
              .catch(() => {
                throw new Error(what + ': the page did not look at it');
              });
            const told = await page.evaluate(() => window.gubTold.slice());
            const now = told.slice(seen);
            seen = told.length;
            if (want !== undefined) h.equal(now, want ? [want] : [], what + ': told');
          }
        },
        { init },
      );
    },
  ],

  [
    'axe-core at the welcome, the name field, the menu and the farewell',
    () =>
      h.withPage(kind, async (page) => {
        await h.shows(page, 'welcome');
        await axe(page, 'the welcome');
        await h.press(page, 'x');
        await h.shows(page, 'name:');
        await axe(page, 'the name field');
        await toMenu(page);
        await axe(page, 'the menu');
        await h.press(page, 'ArrowDown');
        await h.press(page, 'Enter');
        await h.shows(page, 'farewell');
        await h.ended(page);
        await axe(page, 'the farewell');
      }),
  ],
  [
    'Copy: the screen as text on the clipboard, and a selection over the canvas',
    () =>
      h.withPage(kind, async (page, { browser }) => {
        await allowClipboard(page, browser);
        await h.pastWelcome(page);
        await h.type(page, 'ab');
        const shown = await h.shows(page, 'name:ab');
        h.equal(await copied(page), decode(shown.page), 'the clipboard after Copy');
        h.equal(await active(page), 'typed', 'the focus after Copy');
        // The rows over the canvas follow the page within a look (250 ms).
        await page.waitForFunction(
          (want) =>
            Array.from(document.querySelectorAll('#screen-text div'), (r) =>
              r.textContent.replace(/[ \u00a0]+$/, ''),
            ).join('\n') === want,
          { polling: 20, timeout: h.DEADLINE },
          decode(shown.page),
        );
        // The pointer selects the rows over the canvas: a drag from the top
        // left corner to the bottom right one selects them all.
        const box = await page.evaluate(() => {
          const r = document.getElementById('vga').getBoundingClientRect();
          return { x: r.left, y: r.top, w: r.width, h: r.height };
        });
        await page.mouse.move(box.x + 1, box.y + 1);
        await page.mouse.down();
        await page.mouse.move(box.x + box.w / 2, box.y + box.h / 2, { steps: 4 });
        await page.mouse.move(box.x + box.w - 1, box.y + box.h - 1, { steps: 4 });
        await page.mouse.up();
        const sel = await page.evaluate(() => window.getSelection().toString());
        h.equal(
          sel
            .split('\n')
            .map((r) => r.replace(/[ \u00a0]+$/, ''))
            .join('\n'),
          decode(shown.page),
          'the text selected',
        );
        // Ctrl+C copies a selection (not the program's key) and the focus
        // stays put.
        await h.press(page, 'c', ['Control']);
        await stays(page, 'name:ab', 'the name after Ctrl+C over a selection');
        if (chromium)
          h.equal(await page.evaluate(() => navigator.clipboard.readText()), sel, 'the clipboard after Ctrl+C');
        // A right click over no selection opens the menu of the keyboard's
        // field (which has Paste): the field is under the pointer.
        await page.mouse.click(box.x + 5, box.y + 5);
        const at = [box.x + box.w / 3, box.y + box.h / 3];
        await page.mouse.move(at[0], at[1]);
        await page.mouse.down({ button: 'right' });
        h.equal(
          await page.evaluate((x, y) => document.elementFromPoint(x, y).id, at[0], at[1]),
          'typed',
          'under a right click',
        );
        await page.mouse.up({ button: 'right' });
        await page.mouse.click(at[0], at[1]);
        h.equal(
          await page.evaluate((x, y) => !!document.elementFromPoint(x, y).closest('#screen-text'), at[0], at[1]),
          true,
          'the text under the pointer after a left click',
        );
        h.equal(await active(page), 'typed', 'the focus after a left click');
        await stays(page, 'name:ab', 'the name after the clicks');
        // The farewell, whose rows end in blanks, copied after the end.
        await h.press(page, 'Enter');
        await h.shows(page, 'banner:');
        await h.type(page, '1');
        await h.press(page, 'Enter');
        await h.shows(page, 'note:1');
        await h.press(page, 'x');
        await h.shows(page, 'menu:1,1,0');
        await h.press(page, 'ArrowDown');
        await h.press(page, 'Enter');
        const farewell = await h.shows(page, 'farewell');
        await h.ended(page);
        h.equal(await copied(page), decode(farewell.page), 'the clipboard after Copy at the farewell');
      }),
  ],

  [
    'paste: the first line at the name field, Enter never pressed; nothing at the welcome',
    () =>
      h.withPage(kind, async (page, { browser }) => {
        await allowClipboard(page, browser);
        // Puts text on the clipboard and pastes it with a key, the browser's
        // own paste.
        const paste = async (text, key, mods) => {
          if (chromium) await setClipboard(page, text);
          else
            await page.evaluate((t) => {
              // Firefox's headless clipboard is the page's to write only in a
              // user's action: a copy event with the text, from a key.
              document.addEventListener('copy', function put(e) {
                e.clipboardData.setData('text/plain', t);
                e.preventDefault();
                document.removeEventListener('copy', put);
              });
              const sel = window.getSelection();
              sel.selectAllChildren(document.getElementById('screen-text'));
            }, text);
          if (!chromium) {
            await h.press(page, 'c', ['Control']);
            await page.evaluate(() => window.getSelection().removeAllRanges());
          }
          await h.press(page, key, mods);
        };
        await h.shows(page, 'welcome');
        await paste('abc', 'v', ['Control']);
        await stays(page, 'name:', 'the name field empty after a paste at the welcome');
        for (const [key, mods, name] of [
          ['v', ['Control'], 'ab'],
          ['Insert', ['Shift'], 'abab'],
        ]) {
          await paste('ab\ncd.txt\r\nxyz', key, mods);
          await stays(page, 'name:' + name, 'the first line of the paste with ' + mods + '+' + key);
        }
        const names = await page.evaluate(async () => {
          const out = [];
          for await (const k of (await navigator.storage.getDirectory()).keys()) out.push(k);
          return out;
        });
        h.equal(names, [], 'the files after the pastes');
        await h.press(page, 'Enter');
        await h.shows(page, 'banner:', 'the banner after a typed Enter');
      }),
  ],
  // (The origin's quota is set through Chromium's DevTools protocol.)
  ...(chromium
    ? [
        [
          'too little room: the write error told, and the reason in the panel',
          () =>
            h.withPage(kind, async (page, { site }) => {
              await h.toTheWriteError(page, site);
              // (Among what the last look at the page found: the program may draw
              // the screens before it faster than the page looks.)
              await page
                .waitForFunction(
                  () =>
                    document
                      .getElementById('said')
                      .textContent.split(' \n')
                      .includes('Ошибка записи файла! Нажмите что-нибудь!'),
                  { polling: 50, timeout: h.DEADLINE },
                )
                .catch(async (e) => {
                  throw new Error(
                    'the write error not told: the live region holds ' + JSON.stringify(await said(page)),
                  );
                });
              await h.press(page, 'x');
              h.equal(await h.ended(page), { status: 1, interrupted: false }, 'the end');
              const why = await page.evaluate(() => document.getElementById('ending').textContent);
              h.check(
                why.startsWith(
                  'The program ended with status 1: the file \u201cfull.txt\u201d could not be written: out of room',
                ),
                'the reason of the end: ' + why,
              );
            }),
        ],
      ]
    : []),
  // (The DevTools protocol's input method events are Chromium's.)
  ...(chromium
    ? [
        [
          'an input method: the text composed shows at the cursor, the committed text is typed once',
          async () => {
            await h.withPage(kind, async (page) => {
              const cdp = await page.createCDPSession();
              await h.pastWelcome(page);
              await h.type(page, 'a');
              const before = await h.shows(page, 'name:a');
              await cdp.send('Input.imeSetComposition', { text: 'жу', selectionStart: 2, selectionEnd: 2 });
              const shown = await page.evaluate(() => {
                const c = document.getElementById('composing'),
                  v = document.getElementById('vga');
                const cr = c.getBoundingClientRect(),
                  vr = v.getBoundingClientRect();
                return {
                  text: c.textContent,
                  hidden: c.hidden,
                  left: cr.left - vr.left,
                  top: cr.top - vr.top,
                  cw: vr.width / 80,
                  ch: vr.height / 25,
                };
              });
              h.equal([shown.text, shown.hidden], ['жу', false], 'the text being composed');
              h.equal(
                [Math.round(shown.left / shown.cw), Math.round(shown.top / shown.ch)],
                [before.cursor.x, before.cursor.y],
                'the cell of the composition',
              );
              await stays(page, 'name:a', 'the name while composing');
              await cdp.send('Input.insertText', { text: 'жу' });
              await stays(page, 'name:aжу', 'the name after the commit');
              h.equal(
                await page.evaluate(() => document.getElementById('composing').hidden),
                true,
                'the composition after the commit',
              );
            });
          },
        ],
      ]
    : []),
]);
