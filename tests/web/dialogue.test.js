// SPDX-License-Identifier: MIT
// The whole dialogue in a browser through the real page: every stable
// screen as the other tests describe it, the count file's bytes, the
// ending; failure paths end as they do elsewhere.
'use strict';

const fs = require('fs');
const os = require('os');
const path = require('path');
const h = require('./harness');

const kind = h.browserKind();

const list = [
  [
    'a whole run of N = 5, every screen, then НЕТ',
    () =>
      h.withPage(kind, async (page) => {
        await h.pastWelcome(page);
        await h.run(page, 'five.txt', '5', 15, 1);
        await h.shows(page, 'farewell', 'the farewell');
        h.equal(await h.ended(page), { status: 0, interrupted: false }, 'ended()');
        const got = await h.fileBytes(page, 'five.txt');
        h.check(
          got.equals(h.countBytes(5)),
          'five.txt is not the count for 5: ' + JSON.stringify(got.toString('latin1')),
        );
        // The page lists it with its size, and the ending.
        await page.evaluate(() => gubTest.listed());
        const listed = await page.$$eval('#files tr', (rows) =>
          rows.map((r) => r.cells[0].textContent + ' ' + r.cells[1].textContent),
        );
        h.equal(listed, ['five.txt 105 B'], 'the list of files');
        h.check(/status 0/.test(await page.$eval('#ending', (e) => e.textContent)), 'the ending is not shown');
      }),
  ],

  [
    'two runs: ДА starts again, the second name and count',
    () =>
      h.withPage(kind, async (page) => {
        await h.pastWelcome(page);
        await h.run(page, 'one.txt', '3', 6, 0);
        await h.run(page, 'two.txt', '27', 42, 1);
        await h.shows(page, 'farewell', 'the farewell');
        h.equal(await h.ended(page), { status: 0, interrupted: false }, 'ended()');
        h.check((await h.fileBytes(page, 'one.txt')).equals(h.countBytes(3)), 'one.txt');
        h.check((await h.fileBytes(page, 'two.txt')).equals(h.countBytes(27)), 'two.txt');
      }),
  ],

  [
    'counting again into the same name with a smaller N leaves the new count alone',
    () =>
      h.withPage(kind, async (page) => {
        await h.pastWelcome(page);
        await h.run(page, 'same.txt', '27', 42, 0);
        await h.run(page, 'same.txt', '3', 6, 1);
        await h.shows(page, 'farewell', 'the farewell');
        const got = await h.fileBytes(page, 'same.txt');
        h.check(got.equals(h.countBytes(3)), 'same.txt holds ' + got.length + ' bytes, not the count for 3');
      }),
  ],

  [
    'Alt: Alt+B, Alt+N and Alt+M type 0, 1, 2 at the count; Alt+letter at the name',
    () =>
      h.withPage(kind, async (page) => {
        await h.pastWelcome(page);
        await h.shows(page, 'name:', 'the empty name field');
        await h.type(page, 'alt.txt');
        await h.press(page, 'Enter');
        await h.shows(page, 'banner:', 'the banner');
        for (const k of ['b', 'n', 'm']) await h.press(page, k, ['Alt']);
        await h.shows(page, 'banner:012', 'the digits Alt typed');
        await h.press(page, 'Enter');
        await h.shows(page, 'note:012', 'the size note');
        await h.press(page, 'x');
        await h.shows(page, 'menu:012,42,0', 'the repeat menu');
        await h.press(page, 'Enter');
        h.check((await h.fileBytes(page, 'alt.txt')).equals(h.countBytes(12)), 'alt.txt is not the count for 12');
        // A key without a character in the name: 00h, then its scan code
        // (Alt+B: 30h, shown as "0"), after the "a" in column 31 of row 11.
        await h.shows(page, 'name:', 'the name field again');
        await h.type(page, 'a');
        await h.press(page, 'b', ['Alt']);
        const shown = await page
          .waitForFunction(
            () => {
              const p = gubTest.page(),
                at = 2 * (11 * 80 + 31);
              return p[at] === 0x61 && p[at + 2] === 0 && p[at + 4] === 0x30;
            },
            { timeout: h.DEADLINE, polling: 50 },
          )
          .then(
            () => true,
            () => false,
          );
        h.check(shown, 'Alt+B in the name: the field does not hold "a", 00h, 30h');
      }),
  ],

  [
    'an empty name: the create error, a key, status 1',
    () =>
      h.withPage(kind, async (page) => {
        await h.pastWelcome(page);
        await h.shows(page, 'name:', 'the empty name field');
        await h.press(page, 'Enter');
        await h.shows(page, 'create_error:', 'the create error');
        h.equal(await page.evaluate(() => gubTest.ended()), null, 'ended before the key');
        await h.press(page, 'x');
        await h.shows(page, 'cleared', 'the grey screen');
        h.equal(await h.ended(page), { status: 1, interrupted: false }, 'ended()');
        h.check(/status 1/.test(await page.$eval('#ending', (e) => e.textContent)), 'the ending is not shown');
      }),
  ],

  [
    'a name with / or \\: the create error, nothing created',
    () =>
      h.withPage(kind, async (page) => {
        for (const name of ['a/b', 'c\\d']) {
          await h.pastWelcome(page);
          await h.shows(page, 'name:', 'the empty name field');
          await h.type(page, name);
          await h.shows(page, 'name:' + name, 'the name typed');
          await h.press(page, 'Enter');
          await h.shows(page, 'create_error:' + name, 'the create error');
          await h.press(page, 'x');
          h.equal(await h.ended(page), { status: 1, interrupted: false }, 'ended()');
          const names = await page.evaluate(async () => {
            const out = [];
            for await (const k of (await navigator.storage.getDirectory()).keys()) out.push(k);
            return out;
          });
          h.equal(names, [], 'files made');
          // The control that starts it again.
          await page.click('#restart');
        }
      }),
  ],

  [
    'N = 0: ERROR and status 1, the file left empty',
    () =>
      h.withPage(kind, async (page) => {
        await h.pastWelcome(page);
        await h.shows(page, 'name:', 'the empty name field');
        await h.type(page, 'zero.txt');
        await h.press(page, 'Enter');
        await h.shows(page, 'banner:', 'the banner');
        await h.type(page, '0');
        await h.press(page, 'Enter');
        h.equal(await h.ended(page), { status: 1, interrupted: false }, 'ended()');
        await h.shows(page, 'zero:0', 'the digit and ERROR');
        h.equal(await page.evaluate(() => gubTest.fileSize('zero.txt')), 0, 'the size of zero.txt');
        h.equal(
          await page.evaluate(() => document.getElementById('ending').textContent),
          'The program ended with status 1: the count was 0 (N is from 1 to 32767).',
          'the reason of the end',
        );
      }),
  ],

  [
    'Ctrl+C at the menu ends the program as interrupted',
    () =>
      h.withPage(kind, async (page) => {
        await h.pastWelcome(page);
        await h.shows(page, 'name:', 'the empty name field');
        await h.toTheNote(page, 'c.txt', '2');
        await h.press(page, 'x');
        await h.shows(page, 'menu:2,3,0');
        await h.press(page, 'c', ['Control']);
        const end = await h.ended(page);
        h.check(end.interrupted === true, 'ended() ' + JSON.stringify(end));
        await h.shows(page, 'menu:2,3,0', 'the menu left on the canvas');
        h.check(/interrupted/.test(await page.$eval('#ending', (e) => e.textContent)), 'the ending is not shown');
        h.check((await h.fileBytes(page, 'c.txt')).equals(h.countBytes(2)), 'c.txt');
      }),
  ],

  [
    'a second tab on a file the first has open: the create error there',
    () =>
      h.withPage(kind, async (page, { browser, site }) => {
        await h.pastWelcome(page);
        await h.shows(page, 'name:');
        await h.type(page, 'busy.txt');
        await h.press(page, 'Enter');
        await h.shows(page, 'banner:', 'the first tab holds busy.txt');
        const second = await h.open(browser, site.url);
        await second.bringToFront();
        await h.pastWelcome(second);
        await h.shows(second, 'name:');
        await h.type(second, 'busy.txt');
        await h.press(second, 'Enter');
        await h.shows(second, 'create_error:busy.txt', 'the create error in the second tab');
        await h.press(second, 'x');
        h.equal(await h.ended(second), { status: 1, interrupted: false }, 'ended() of the second tab');
        // The first tab goes on with its count.
        await page.bringToFront();
        await h.type(page, '4');
        await h.press(page, 'Enter');
        await h.shows(page, 'note:4');
        await h.press(page, 'x');
        await h.shows(page, 'menu:4,10,0');
        await h.press(page, 'Enter');
        await h.shows(page, 'name:', 'the name field again after ДА');
        h.check((await h.fileBytes(page, 'busy.txt')).equals(h.countBytes(4)), 'busy.txt');
      }),
  ],

  [
    'waiting for a key the Worker sleeps: not once in getch, ten times a second in a loop on kbhit, as natively',
    () => {
      // The site with a probe in front of the program in its Worker: the
      // Worker's timers, its messages to itself (a MessageChannel's yields),
      // its pages posted and the program's looks at the queue of keys,
      // counted. A Worker that polls, however seldom within the wait, counts
      // some; one that sleeps counts none whatever the machine's load.
      const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'gub-idle-'));
      fs.cpSync(h.SITE, dir, { recursive: true });
      fs.writeFileSync(
        path.join(dir, 'idle_probe.js'),
        `'use strict';
      const counts = { timers: 0, yields: 0, pages: 0, looks: 0 };
      for (const name of ['setTimeout', 'setInterval', 'requestAnimationFrame']) {
        const f = self[name];
        if (f) self[name] = function () { ++counts.timers; return f.apply(self, arguments); };
      }
      const portPost = MessagePort.prototype.postMessage;
      MessagePort.prototype.postMessage = function () { ++counts.yields; return portPost.apply(this, arguments); };
      const post = self.postMessage.bind(self);
      self.postMessage = function (m) { if (m && m.t === 'page') ++counts.pages; return post.apply(self, arguments); };
      self.addEventListener('message', (m) => {
        if (m.data && m.data.t === 'idle-counts') post({ t: 'idle-counts', counts: Object.assign({}, counts) });
      });
      importScripts('gub.js');
      const keys = PageEvents.queue, shift = keys.shift;
      keys.shift = function () { ++counts.looks; return shift.call(this); };`,
      );
      const init = () => {
        const Original = window.Worker;
        window.Worker = function (url, options) {
          const w = new Original(url === 'gub.js' ? 'idle_probe.js' : url, options);
          window.gubProbed = w;
          return w;
        };
      };
      const counts = (page) =>
        page.evaluate(
          () =>
            new Promise((resolve) => {
              const w = window.gubProbed;
              w.addEventListener('message', function got(m) {
                if (m.data.t !== 'idle-counts') return;
                w.removeEventListener('message', got);
                resolve(m.data.counts);
              });
              w.postMessage({ t: 'idle-counts' });
            }),
        );
      const minus = (a, b) => Object.fromEntries(Object.keys(a).map((k) => [k, a[k] - b[k]]));
      const WAIT_MS = 2500; // longer than any poll a waiting program might make
      // Each prompt, how it waits: getch waits with no time limit; the loops on
      // kbhit (the welcome, the size note, the menu) wait 100 ms a time round.
      const prompts = [
        ['the welcome', 'welcome', 'kbhit', (page) => h.press(page, 'x')],
        [
          'the name field',
          'name:',
          'getch',
          async (page) => {
            await h.type(page, 'idle.txt');
            await h.shows(page, 'name:idle.txt');
            await h.press(page, 'Enter');
          },
        ],
        [
          'the count strip',
          'banner:',
          'getch',
          async (page) => {
            await h.type(page, '5');
            await h.shows(page, 'banner:5');
            await h.press(page, 'Enter');
          },
        ],
        ['the size note', 'note:5', 'kbhit', (page) => h.press(page, 'x')],
        ['the menu', 'menu:5,15,0', 'kbhit', (page) => h.press(page, 'ArrowDown')],
      ];
      return h
        .withPage(
          kind,
          async (page) => {
            for (const [what, name, how, next] of prompts) {
              await h.shows(page, name, what);
              // (The page shows the screen: the Worker has drawn it and waits.)
              // (Timed from before the first count is asked for to after the last
              // has come: the Worker's own span of waiting lies inside.)
              const t0 = Date.now();
              const before = await counts(page);
              await h.sleep(WAIT_MS);
              const idle = minus(await counts(page), before);
              const ms = Date.now() - t0;
              if (how === 'getch') {
                h.equal(
                  idle,
                  { timers: 0, yields: 0, pages: 0, looks: 0 },
                  what + ': what the Worker did in ' + ms + ' ms of waiting',
                );
              } else {
                // A timer of 100 ms fires no sooner: a load only makes it fewer.
                const most = Math.floor(ms / 100) + 2;
                h.check(
                  idle.timers <= most && idle.pages <= most && idle.looks <= 2 * most && idle.yields === 0,
                  what +
                    ': in ' +
                    ms +
                    ' ms of waiting the Worker did ' +
                    JSON.stringify(idle) +
                    ', at most ' +
                    most +
                    ' rounds expected',
                );
              }
              // The probe sees a wake-up when there is one: the key's.
              const woken = await counts(page);
              await next(page);
              let after = woken;
              const until = Date.now() + 15000;
              while (after.looks === woken.looks && Date.now() < until) {
                await h.sleep(25);
                after = await counts(page);
              }
              h.check(after.looks > woken.looks, what + ': the key woke no look at the keys');
            }
            await h.shows(page, 'menu:5,15,1', 'НЕТ highlighted');
          },
          { dir, init },
        )
        .finally(() => fs.rmSync(dir, { recursive: true, force: true }));
    },
  ],
];

// Too little room for the page (a full disk, a private window's storage):
// the write error, as a full disk gives it elsewhere. The origin's quota is
// set through Chromium's DevTools protocol.
if (kind === 'chromium')
  list.push([
    'too little room: the write error, a key, status 1',
    () =>
      h.withPage(kind, async (page, { site }) => {
        await h.toTheWriteError(page, site);
        await h.press(page, 'x');
        await h.shows(page, 'cleared', 'the grey screen');
        h.equal(await h.ended(page), { status: 1, interrupted: false }, 'ended()');
      }),
  ]);

h.cases(list);
