// SPDX-License-Identifier: MIT
// A long list of count files (30) with the panel below the screen (800x600),
// beside it and in a drawer: the screen stays whole in view, the panel
// scrolls by itself, and the last file's Save, scrolled into view, is the
// one under the pointer and saves it (Chromium: the save dialog stubbed
// with a file of the test's own; Firefox: a download).
'use strict';

const fs = require('fs');
const path = require('path');
const h = require('./harness');

const kind = h.browserKind();
const FILES = 30;

async function screenRect(page) {
  return page.evaluate(() => {
    const r = document.getElementById('vga').getBoundingClientRect();
    return { left: r.left, top: r.top, right: r.right, bottom: r.bottom, vw: innerWidth, vh: innerHeight, scrollY };
  });
}

function inView(r, what) {
  h.check(
    r.left >= 0 && r.top >= 0 && r.right <= r.vw && r.bottom <= r.vh,
    what + ': the screen not wholly in view: ' + JSON.stringify(r),
  );
}

// Where the panel goes: below the screen, beside it, in a drawer (opened
// by its button first).
const VIEWS = [
  [{ width: 800, height: 600, deviceScaleFactor: 1 }, 'below'],
  [{ width: 1366, height: 768, deviceScaleFactor: 1 }, 'beside'],
  [{ width: 1280, height: 720, deviceScaleFactor: 1.25 }, 'drawer'],
];

h.cases(
  VIEWS.map(([view, mode]) => [
    FILES +
      ' files at ' +
      view.width +
      'x' +
      view.height +
      '@' +
      view.deviceScaleFactor +
      ' (' +
      mode +
      '): the screen in view, the last Save reachable and working',
    async () => {
      await h.withDownloads((downloads) =>
        h.withPage(
          kind,
          async (page) => {
            await page.setViewport(view);
            const five = h.countBytes(5);
            const last = 'f' + FILES + '.txt';
            await page.evaluate(
              async (n, bytes) => {
                const root = await navigator.storage.getDirectory();
                for (let i = 1; i <= n; ++i) {
                  const w = await (
                    await root.getFileHandle('f' + String(i).padStart(2, '0') + '.txt', { create: true })
                  ).createWritable();
                  await w.write(i === n ? new Uint8Array(bytes) : new Uint8Array(i));
                  await w.close();
                }
              },
              FILES,
              Array.from(five),
            );
            // The page anew, which lists them.
            await page.reload();
            if (kind === 'chromium')
              await page.evaluate(() => {
                window.showSaveFilePicker = async () => {
                  const dir = await (
                    await navigator.storage.getDirectory()
                  ).getDirectoryHandle('saved', { create: true });
                  return dir.getFileHandle('copy.txt', { create: true });
                };
              });
            await page.waitForFunction(
              (n) => document.querySelectorAll('#files tr').length === n,
              { polling: 50, timeout: h.DEADLINE },
              FILES,
            );
            await h.shows(page, 'welcome');
            h.equal(
              await page.evaluate(() => document.getElementById('layout').dataset.mode),
              mode,
              "the panel's place",
            );
            if (mode === 'drawer') await page.click('#side-toggle');
            const before = await screenRect(page);
            inView(before, 'with ' + FILES + ' files');
            const save = (
              await page.evaluateHandle((name) => {
                const tr = [...document.querySelectorAll('#files tr')].find((r) => r.cells[0].textContent === name);
                return tr && [...tr.querySelectorAll('button')].find((b) => b.textContent === 'Save');
              }, last)
            ).asElement();
            h.check(save, 'no Save for ' + last);
            await save.scrollIntoView();
            // The button itself under its centre, in the window, the screen where it was.
            const hit = await page.evaluate((b) => {
              const r = b.getBoundingClientRect(),
                x = (r.left + r.right) / 2,
                y = (r.top + r.bottom) / 2;
              return {
                inside: r.top >= 0 && r.bottom <= innerHeight && r.left >= 0 && r.right <= innerWidth,
                top: document.elementFromPoint(x, y) === b,
              };
            }, save);
            h.check(hit.inside && hit.top, 'the last Save is not reachable: ' + JSON.stringify(hit));
            const after = await screenRect(page);
            inView(after, 'with the list scrolled');
            h.equal(
              [after.left, after.top, after.scrollY],
              [before.left, before.top, before.scrollY],
              'the screen moved when the list scrolled',
            );
            await save.click();
            if (kind === 'chromium') {
              const copy = async () =>
                page.evaluate(async () => {
                  try {
                    const dir = await (await navigator.storage.getDirectory()).getDirectoryHandle('saved');
                    return Array.from(
                      new Uint8Array(await (await (await dir.getFileHandle('copy.txt')).getFile()).arrayBuffer()),
                    );
                  } catch (e) {
                    return [];
                  }
                });
              const until = Date.now() + h.DEADLINE;
              let got = [];
              while (got.length !== five.length && Date.now() < until) {
                got = await copy();
                await h.sleep(50);
              }
              h.check(Buffer.from(got).equals(five), 'the saved copy is not ' + last);
            } else {
              // Made here, not by the program, the file counts as incomplete and
              // is offered under a name that says so.
              const names = [last, last.replace('.txt', ' (incomplete).txt')];
              const found = () =>
                names
                  .map((n) => path.join(downloads, n))
                  .find((f) => fs.existsSync(f) && fs.statSync(f).size === five.length);
              const until = Date.now() + h.DEADLINE;
              while (!found() && Date.now() < until) await h.sleep(100);
              h.check(
                found() && fs.readFileSync(found()).equals(five),
                'no download of ' + last + ' in ' + downloads + ': ' + fs.readdirSync(downloads).join(', '),
              );
            }
          },
          { downloads },
        ),
      );
    },
  ]).concat(
    // The drawer by the keys alone: [view]. Ctrl+Shift+F to its button,
    // Enter opens it with the focus in it, Esc closes it and gives the
    // screen the keys; the way in shown outside it.
    [[{ width: 640, height: 360, deviceScaleFactor: 1 }], [{ width: 1280, height: 720, deviceScaleFactor: 1.25 }]].map(
      ([view]) => [
        'the drawer by the keys at ' +
          view.width +
          'x' +
          view.height +
          '@' +
          view.deviceScaleFactor +
          ': in once, out by Esc',
        () =>
          h.withPage(kind, async (page) => {
            await page.setViewport(view);
            await h.shows(page, 'welcome');
            const state = () =>
              page.evaluate(() => {
                const w = document.getElementById('way-in').getBoundingClientRect();
                return {
                  mode: document.getElementById('layout').dataset.mode,
                  open: document.getElementById('side').classList.contains('open'),
                  focus: document.activeElement.id,
                  wayIn: w.width > 0 && w.height > 0,
                };
              });
            h.equal((await state()).mode, 'drawer', "the panel's place");
            h.check((await state()).wayIn, 'the way in not shown beside the closed drawer');
            await h.press(page, 'F', ['Control', 'Shift']);
            h.equal(
              await state(),
              { mode: 'drawer', open: false, focus: 'side-toggle', wayIn: true },
              'after Ctrl+Shift+F',
            );
            await h.press(page, 'Enter');
            h.equal(await state(), { mode: 'drawer', open: true, focus: 'copy', wayIn: true }, 'after Enter on Files');
            await h.press(page, 'Escape');
            h.equal(
              await state(),
              { mode: 'drawer', open: false, focus: 'typed', wayIn: true },
              'after Esc in the drawer',
            );
            // The keys are the program's again.
            await h.press(page, 'x');
            await h.shows(page, 'name:', 'the name field after a key');
          }),
      ],
    ),
    [
      [
        'Delete by the keys: the focus to the next row, the one before, the heading',
        () =>
          h.withPage(kind, async (page) => {
            await page.evaluate(async () => {
              const root = await navigator.storage.getDirectory();
              for (const n of ['a.txt', 'b.txt', 'c.txt']) {
                const w = await (await root.getFileHandle(n, { create: true })).createWritable();
                await w.write(new Uint8Array(3));
                await w.close();
              }
            });
            await page.reload();
            await page.waitForFunction(() => document.querySelectorAll('#files tr').length === 3, {
              polling: 50,
              timeout: 10000,
            });
            // With the program ended (while it runs, the keys go back to it
            // after a control of the panel did its work).
            await h.shows(page, 'welcome');
            await h.press(page, 'c', ['Control']);
            await page.waitForFunction(() => window.gubTest.ended(), { polling: 50, timeout: 10000 });
            // [the file deleted, where the focus goes]
            for (const [name, want] of [
              ['b.txt', 'Save c.txt'],
              ['c.txt', 'Save a.txt'],
              ['a.txt', 'files-head'],
            ]) {
              await page.evaluate((n) => document.querySelector('button[aria-label="Delete ' + n + '"]').focus(), name);
              await h.press(page, 'Enter');
              await page.waitForFunction(
                (n) => ![...document.querySelectorAll('#files td.name')].some((c) => c.textContent === n),
                { polling: 50, timeout: 10000 },
                name,
              );
              const got = await page
                .waitForFunction(
                  (w) => {
                    const a = document.activeElement;
                    const at = a.getAttribute('aria-label') || a.id;
                    return at === w ? at : false;
                  },
                  { polling: 50, timeout: 10000 },
                  want,
                )
                .then(
                  (x) => x.jsonValue(),
                  () =>
                    page.evaluate(
                      () =>
                        document.activeElement.getAttribute('aria-label') ||
                        document.activeElement.id ||
                        document.activeElement.tagName,
                    ),
                );
              h.equal(got, want, 'the focus after Delete ' + name);
            }
          }),
      ],
    ],
  ),
);
