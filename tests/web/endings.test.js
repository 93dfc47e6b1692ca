// SPDX-License-Identifier: MIT
// Keys typed ahead at an ending message (the create error, the write error,
// the farewell's НЕТ, Ctrl+C at the menu), in a burst: the program ends with
// the status and the reason of that message, and nothing else is reported
// (no uncaught error of the Worker's reaching the page, whichever comes
// first); the keys after the end leave the ending on the panel.
'use strict';

const h = require('./harness');

const kind = h.browserKind();

// The checks of what the page once did wrong: the Worker's exit (thrown
// out of Asyncify's wake-up as a plain object) reached the page as
// "Uncaught [object Object]", which won over the end's message now and
// then; a key just after the end pressed Start again. On: the page does
// these right.
const ENDING_FIXES = true;

// For open's init: the Worker's messages (as watchWorker keeps them) and
// every error event that reaches the page from it.
function watchErrors() {
  window.gubMessages = [];
  window.gubWorkerErrors = [];
  const Original = window.Worker;
  window.Worker = function (url, options) {
    const w = new Original(url, options);
    w.addEventListener('message', (m) => {
      if (m.data && m.data.t !== 'page') window.gubMessages.push(Object.assign({ at: performance.now() }, m.data));
    });
    w.addEventListener('error', (e) => window.gubWorkerErrors.push(String(e.message)));
    return w;
  };
}

// Keys pressed together: each sent without waiting for the one before.
function burst(page, keys) {
  return Promise.all(keys.map((k) => page.keyboard.press(k)));
}

async function toTheMenu(page, name) {
  await h.pastWelcome(page);
  await h.shows(page, 'name:');
  await h.toTheNote(page, name, '5');
  await h.press(page, 'x');
  await h.shows(page, 'menu:5,15,0', 'the menu');
}

// Each ending: how to get there, the keys typed ahead, the end expected
// and the words the panel gives.
const endings = [
  [
    'the create error',
    async (page) => {
      await h.pastWelcome(page);
      await h.shows(page, 'name:');
      await h.type(page, 'a/b');
      await h.press(page, 'Enter');
      await h.shows(page, 'create_error:a/b', 'the create error');
    },
    ['5', 'Enter'],
    { status: 1, interrupted: false },
    /status 1: the file “a\/b” could not be created: no file of this page can have this name\.$/,
  ],
  [
    'the create error, keys typed before it shows',
    async (page) => {
      await h.pastWelcome(page);
      await h.shows(page, 'name:');
      await h.type(page, 'a/b');
    },
    ['Enter', '5', 'Enter', '7', 'Enter', 'x'],
    { status: 1, interrupted: false },
    /status 1: the file “a\/b” could not be created: no file of this page can have this name\.$/,
  ],
  [
    'the farewell: НЕТ',
    async (page) => {
      await toTheMenu(page, 'five.txt');
      await h.press(page, 'ArrowDown');
      await h.shows(page, 'menu:5,15,1', 'НЕТ highlighted');
    },
    ['Enter', 'x', 'Enter', 'y'],
    { status: 0, interrupted: false },
    /ended normally \(status 0\)/,
  ],
  [
    'Ctrl+C at the menu',
    async (page) => {
      await toTheMenu(page, 'five.txt');
    },
    null,
    { status: 130, interrupted: true },
    /interrupted/,
  ],
];
if (kind === 'chromium')
  endings.push([
    'the write error',
    async (page, site) => {
      await h.toTheWriteError(page, site);
    },
    ['5', 'Enter', 'x'],
    { status: 1, interrupted: false },
    /status 1: the file “full\.txt” could not be written: out of room\.$/,
  ]);

const TRIES = 3;
const list = [];
for (const [what, reach, keys, end, words] of endings)
  list.push([
    what + ': keys typed ahead give its status and reason, ' + TRIES + ' times',
    async () => {
      for (let i = 0; i < TRIES; ++i)
        await h.withPage(
          kind,
          async (page, { site }) => {
            await reach(page, site);
            if (keys) await burst(page, keys);
            else {
              // Ctrl+C, then keys at once.
              await page.keyboard.down('Control');
              await page.keyboard.press('c');
              await page.keyboard.up('Control');
              await burst(page, ['Enter', 'x']);
            }
            // The Worker's end, then an error of its that may follow it (it
            // comes within milliseconds where it comes).
            await page.waitForFunction(() => window.gubMessages.some((m) => m.t === 'end'), {
              timeout: 15000,
              polling: 20,
            });
            await page
              .waitForFunction(() => window.gubWorkerErrors.length > 0, { timeout: 2000, polling: 20 })
              .catch(() => {});
            const state = await page.evaluate(() => ({
              ended: gubTest.ended(),
              ending: document.getElementById('ending').textContent,
              errors: window.gubWorkerErrors,
              end: window.gubMessages.find((m) => m.t === 'end').status,
            }));
            h.equal(state.end, end.status, 'try ' + (i + 1) + ': the status the Worker gives');
            const fine =
              JSON.stringify(state.ended) === JSON.stringify(end) && words.test(state.ending) && !state.errors.length;
            if (!ENDING_FIXES) {
              if (!fine) console.log('off  try ' + (i + 1) + ': ' + JSON.stringify(state));
              return;
            }
            h.equal(
              state.ended,
              end,
              'try ' + (i + 1) + ': ended() (the panel says ' + JSON.stringify(state.ending) + ')',
            );
            h.check(words.test(state.ending), 'try ' + (i + 1) + ': the panel says ' + JSON.stringify(state.ending));
            h.equal(state.errors, [], 'try ' + (i + 1) + ': errors of the Worker at the page');
          },
          { init: watchErrors },
        );
    },
  ]);

h.cases(list);
