// SPDX-License-Identifier: MIT
// The panel's count files in every state: a count being written (a live
// size, no Save or Delete, leaving the page asks first), at the menu (all
// written, not yet closed: leaving does not ask), complete once closed and
// after a reload, incomplete after a reload, a closed tab or a write error
// (its size and the size it should have had), in use in a second tab (Save
// refused there, nothing made); a save that fails leaves no target; the
// browser asked to keep the files; names shown with their spaces.
'use strict';

const fs = require('fs');
const h = require('./harness');

const kind = h.browserKind();
const FULL = 1652109896; // N = 32767

function list(page) {
  return page.evaluate(() => gubTest.listed());
}

// Polls the list until pred holds for it.
async function listedUntil(page, pred, what, timeout = 30000, every = 50) {
  const until = Date.now() + timeout;
  let got;
  for (;;) {
    got = await list(page);
    if (pred(got)) return got;
    if (Date.now() > until) throw new Error('not listed: ' + what + '; the list: ' + JSON.stringify(got));
    await h.sleep(every);
  }
}

// The name typed and the count entered, up to the key that starts the write.
async function startCount(page, name, digits) {
  await h.pastWelcome(page);
  await h.shows(page, 'name:');
  await h.toTheNote(page, name, digits);
  await h.press(page, 'x');
}

// The row of the file in the panel: its cells' text and its buttons.
function row(page, name) {
  return page.evaluate((n) => {
    for (const tr of document.querySelectorAll('#files tr'))
      if (tr.cells[0].textContent === n)
        return {
          size: tr.cells[1].textContent,
          state: tr.cells[2].textContent,
          save: !tr.querySelector('button').disabled,
          del: !tr.querySelectorAll('button')[1].disabled,
        };
    return null;
  }, name);
}

function note(page) {
  return page.$eval('#files-note', (e) => e.textContent);
}

// A count of 32767 being written: its first bytes are there.
async function writingBig(page, name) {
  const room = await page.evaluate(async () => {
    const e = await navigator.storage.estimate();
    return e.quota - e.usage;
  });
  if (room < 1.2 * FULL) h.skip('the origin has ' + (room / 1e9).toFixed(2) + ' GB of room, 2 GB needed');
  await startCount(page, name, '32767');
  const got = await listedUntil(
    page,
    (l) => l.length === 1 && l[0].state === 'writing' && l[0].bytes > 0 && l[0].expected === FULL,
    name + ' being written',
  );
  h.check(got[0].bytes < FULL, 'the count was written before it could be looked at');
  const r = await row(page, name);
  h.check(!r.save && !r.del && /writing/.test(r.state), 'the row of a file being written: ' + JSON.stringify(r));
}

// Where the save dialog (stubbed: a headless browser has none) puts a file:
// a folder of the origin-private file system. fail: the writable refuses
// its first chunk, as a full disk would.
function stubSaveDialog(page, fail) {
  return page.evaluate((fail) => {
    window.__picked = [];
    window.showSaveFilePicker = async (opts) => {
      window.__picked.push(opts.suggestedName);
      const dir = await (await navigator.storage.getDirectory()).getDirectoryHandle('saved', { create: true });
      // The dialog creates the file it names.
      const fh = await dir.getFileHandle('copy.txt', { create: true });
      if (fail)
        fh.createWritable = async () => {
          const full = () => {
            throw new DOMException('There is no room', 'QuotaExceededError');
          };
          return new WritableStream({ write: full, close: full });
        };
      return fh;
    };
    // A download, where there is no dialog: only its name is kept.
    HTMLAnchorElement.prototype.click = function () {
      if (this.download) window.__picked.push(this.download);
    };
  }, fail);
}

function savedFiles(page) {
  return page.evaluate(async () => {
    const out = [];
    try {
      const dir = await (await navigator.storage.getDirectory()).getDirectoryHandle('saved');
      for await (const k of dir.keys()) out.push(k);
    } catch (e) {}
    return out;
  });
}

// A file cut short: listed as incomplete with both sizes, Save and Delete
// there; Save offers a name that says so, and a save that fails leaves
// nothing where it was to go.
async function checkIncomplete(page, name, expected) {
  // Chromium lets a busy Worker of a page left run on for a while: the file
  // settles first (its size may be whole from the start).
  let last = '',
    stamp = null;
  for (const until = Date.now() + h.DEADLINE; stamp !== last;) {
    if (Date.now() > until) throw new Error(name + ' is still changing');
    last = stamp;
    await h.sleep(500);
    stamp = await page.evaluate(async (n) => {
      const f = await (await (await navigator.storage.getDirectory()).getFileHandle(n)).getFile();
      return f.size + ' ' + f.lastModified;
    }, name);
  }
  const got = await list(page);
  h.equal(got.length, 1, 'files listed');
  h.equal(got[0].state, 'incomplete', 'the state');
  h.equal(got[0].name, name, 'the name');
  h.equal(got[0].expected, expected, 'the size it should have had');
  // (Chromium's Worker of the page left may even write the count to its
  // end: it was still not closed.)
  h.check(got[0].bytes <= expected, 'the size ' + got[0].bytes + ' is past ' + expected);
  const r = await row(page, name);
  h.check(r.save && r.del && /^incomplete/.test(r.state), 'the row: ' + JSON.stringify(r));
  h.check(r.size.endsWith(' of ' + expected.toLocaleString('en-US') + ' B'), 'the sizes shown: ' + r.size);
  const hasDialog = await page.evaluate(() => 'showSaveFilePicker' in window);
  await stubSaveDialog(page, true);
  await page.evaluate((n) => gubTest.saveFile(n), name);
  const offered = name.replace(/\.txt$/, ' (incomplete).txt');
  h.equal(await page.evaluate(() => window.__picked), [offered], 'the name offered for the save');
  if (hasDialog) {
    h.equal(await savedFiles(page), [], 'what the failed save left');
    h.check(/ not saved: \S/.test(await note(page)), 'the note after the failed save: ' + (await note(page)));
  }
}

async function menuReached(page, digits, blocks) {
  await h.shows(page, 'menu:' + digits + ',' + blocks + ',0', 'the menu after the count', 120000);
}

// Collects the page's dialogs (of type beforeunload), dismissing them: the
// page stays.
function dialogs(page) {
  const seen = [];
  page.on('dialog', (d) => {
    seen.push(d.type());
    d.dismiss().catch(() => {});
  });
  return seen;
}

// Asks the browser to close the tab as a user would (the page may ask
// first); resolves whether it closed within ms.
async function tryClose(page, ms) {
  const closed = new Promise((r) => page.once('close', () => r(true)));
  await page.close({ runBeforeUnload: true });
  return Promise.race([closed, h.sleep(ms).then(() => page.isClosed())]);
}

// The ways a count is cut short: the file is left incomplete.
const cuts = [
  [
    'a reload during the write',
    async (page) => {
      await writingBig(page, 'big.txt');
      page.on('dialog', (d) => d.accept().catch(() => {}));
      await page.reload();
      return page;
    },
  ],
  [
    'a tab closed during the write, the page opened again',
    async (page, { browser, site }) => {
      await writingBig(page, 'big.txt');
      await page.close({ runBeforeUnload: false });
      return h.open(browser, site.url);
    },
  ],
];

const list_ = cuts.map(([what, cut]) => [
  what + ': incomplete, both sizes, Save names it so',
  () =>
    h.withPage(kind, async (page, ctx) => {
      const again = await cut(page, ctx);
      await h.shows(again, 'welcome', 'the welcome of the page opened again');
      await checkIncomplete(again, 'big.txt', FULL);
    }),
]);

list_.push(
  // A count of one write, and one of several batches that all fit in what
  // the Worker gathers before a write: every byte is in the file at the
  // menu.
  ...[
    ['five.txt', '5', 15, 105, '105 B of 105 B'],
    ['more.txt', '1500', 42, 3473222, null],
  ].map(([name, digits, blocks, bytes, shown]) => [
    'a finished count of ' + digits + ': written at the menu, complete once closed and after a reload',
    () =>
      h.withPage(kind, async (page) => {
        await startCount(page, name, digits);
        await menuReached(page, digits, blocks);
        // All written, the file still open until the menu's answer: the
        // list shows it by itself.
        await page.waitForFunction(
          (w) => {
            const tr = document.querySelector('#files tr');
            return tr && tr.dataset.state === 'writing' && (w === null || tr.cells[1].textContent === w);
          },
          { polling: 50, timeout: h.DEADLINE },
          shown,
        );
        await listedUntil(page, (l) => l.length === 1 && l[0].bytes === bytes, name + ' written at the menu', 2000);
        h.equal(await list(page), [{ name, bytes, expected: bytes, state: 'writing' }], 'the list at the menu');
        h.equal(await page.evaluate((n) => gubTest.fileSize(n), name), bytes, 'the file at the menu');
        h.check(!/None yet/.test(await note(page)), 'the note at the menu: ' + (await note(page)));
        await h.press(page, 'ArrowDown');
        await h.press(page, 'Enter');
        h.equal(await h.ended(page), { status: 0, interrupted: false }, 'ended()');
        const done = [{ name, bytes, expected: bytes, state: 'complete' }];
        h.equal(await list(page), done, 'the list after the end');
        const r = await row(page, name);
        h.check(
          r.save && r.del && r.state === 'complete' && (shown === null || r.size === shown.split(' of ')[0]),
          'the row: ' + JSON.stringify(r),
        );
        await page.reload();
        await h.shows(page, 'welcome');
        h.equal(await list(page), done, 'the list after a reload');
      }),
  ]),

  [
    'leaving asks while a count is written, not at the menu, not after the end',
    () =>
      h.withPage(kind, async (page, { browser, site }) => {
        await writingBig(page, 'big.txt');
        const seen = dialogs(page);
        h.equal(await tryClose(page, 3000), false, 'the tab closed while the count was written');
        h.equal(seen, ['beforeunload'], 'the questions while the count was written');
        await menuReached(page, '32767', 42);
        h.equal(
          (await list(page))[0],
          { name: 'big.txt', bytes: FULL, expected: FULL, state: 'writing' },
          'big.txt at the menu',
        );
        h.equal(await tryClose(page, 5000), true, 'the tab closed at the menu');
        h.equal(seen, ['beforeunload'], 'the questions');
        // After the end: a count of 2 finished, then the tab closed.
        const other = await h.open(browser, site.url);
        const seen2 = dialogs(other);
        await startCount(other, 'two.txt', '2');
        await menuReached(other, '2', 3);
        await h.press(other, 'ArrowDown');
        await h.press(other, 'Enter');
        await h.ended(other);
        h.equal(await tryClose(other, 5000), true, 'the tab closed after the end');
        h.equal(seen2, [], 'the questions after the end');
      }),
  ],

  [
    'a second tab: a file open in the first is in use there, with its size as written, Save refused with nothing made, complete once closed',
    async () => {
      await h.withDownloads((downloads) =>
        h.withPage(
          kind,
          async (page, { browser, site }) => {
            await h.pastWelcome(page);
            await h.shows(page, 'name:');
            await h.type(page, 'shared.txt');
            await h.press(page, 'Enter');
            await h.shows(page, 'banner:', 'the first tab holds shared.txt');
            const second = await h.open(browser, site.url);
            await h.shows(second, 'welcome');
            h.equal(
              await list(second),
              [{ name: 'shared.txt', bytes: 0, expected: null, state: 'in use' }],
              "the second tab's list",
            );
            const r = await row(second, 'shared.txt');
            h.check(
              !r.save && !r.del && /another tab/.test(r.state),
              'the row in the second tab: ' + JSON.stringify(r),
            );
            await stubSaveDialog(second, false);
            await second.evaluate(() => gubTest.saveFile('shared.txt'));
            h.check(
              /shared\.txt not saved: another tab/.test(await note(second)),
              'the reason: ' + (await note(second)),
            );
            h.equal(await second.evaluate(() => window.__picked), [], 'save dialogs or downloads');
            h.equal(await savedFiles(second), [], 'files made by the save');
            h.equal(fs.readdirSync(downloads), [], 'downloads');
            // Its program given the same name: the create error, the reason
            // in words.
            await h.pastWelcome(second);
            await h.shows(second, 'name:');
            await h.type(second, 'shared.txt');
            await h.press(second, 'Enter');
            await h.shows(second, 'create_error:shared.txt', 'the create error in the second tab');
            await h.press(second, 'x');
            h.equal(await h.ended(second), { status: 1, interrupted: false }, 'the end in the second tab');
            h.equal(
              await second.evaluate(() => document.getElementById('ending').textContent),
              'The program ended with status 1: the file \u201cshared.txt\u201d could not be created: another tab is writing this file.',
              'the reason in the second tab',
            );
            // The first tab writes it: the second shows it in use, its size
            // growing; then closes it: the second follows by itself.
            await page.bringToFront();
            await h.type(page, '32767');
            await h.press(page, 'Enter');
            await h.shows(page, 'note:32767');
            await h.press(page, 'x');
            await listedUntil(
              second,
              (l) =>
                l.length === 1 &&
                l[0].state === 'in use' &&
                l[0].bytes > 0 &&
                l[0].bytes < FULL &&
                l[0].expected === FULL,
              'shared.txt in use in the second tab, being written',
            );
            await menuReached(page, '32767', 42);
            await h.press(page, 'ArrowDown');
            await h.press(page, 'Enter');
            await h.ended(page);
            await second.waitForFunction(
              () => {
                const tr = document.querySelector('#files tr');
                return tr && tr.dataset.state === 'complete' && !tr.querySelector('button').disabled;
              },
              { polling: 50, timeout: h.DEADLINE },
            );
            // Deleted in the first tab (once the second has no more reason to
            // look again by itself): gone from the second's list too.
            await h.sleep(1000);
            await page.click('#files tr button:nth-of-type(2)');
            await second.waitForFunction(() => !document.querySelector('#files tr'), {
              polling: 50,
              timeout: h.DEADLINE,
            });
          },
          { downloads },
        ),
      );
    },
  ],

  [
    'Keep the files asks the browser to keep them, the dialogue never does; the panel says that it does',
    () =>
      h.withPage(kind, async (page) => {
        await page.evaluate(() => {
          window.__asked = 0;
          let kept = false;
          navigator.storage.persist = async () => {
            ++window.__asked;
            kept = true;
            return true;
          };
          navigator.storage.persisted = async () => kept;
        });
        await h.pastWelcome(page);
        await h.shows(page, 'name:');
        await h.toTheNote(page, 'kept.txt', '5');
        await h.press(page, 'x');
        await h.shows(page, 'menu:5,15,0');
        await list(page);
        // (The list's note is looked at twice a second while a file is open.)
        await page.waitForFunction(() => document.getElementById('files-note').textContent !== '', {
          polling: 50,
          timeout: 5000,
        });
        h.equal(await page.evaluate(() => window.__asked), 0, 'asked in the middle of the dialogue');
        // The note, looked at twice a second while the file is open, set
        // only when it changes (each setting is an event for a screen
        // reader): over a few looks, no change.
        const changes = await page.evaluate(
          () =>
            new Promise((resolve) => {
              const note = document.getElementById('files-note');
              let n = 0;
              const o = new MutationObserver((r) => (n += r.length));
              o.observe(note, { childList: true, characterData: true, subtree: true });
              setTimeout(() => {
                o.disconnect();
                resolve(n);
              }, 2000);
            }),
        );
        h.equal(changes, 0, 'changes of the unchanged note while the file is open');
        await page.click('#keep');
        await page
          .waitForFunction(
            () => /The browser keeps these files\./.test(document.getElementById('files-note').textContent),
            { polling: 50, timeout: h.DEADLINE },
          )
          .catch(async () => {
            throw new Error('the note: ' + (await note(page)));
          });
        h.equal(await page.evaluate(() => window.__asked), 1, 'asked by Keep the files');
        // The keys still the program's, at its menu.
        await h.press(page, 'ArrowDown');
        await h.shows(page, 'menu:5,15,1', 'the menu after Keep the files');
      }),
  ],

  [
    'names with spaces at their ends, or only spaces, shown with them',
    () =>
      h.withPage(kind, async (page) => {
        await h.pastWelcome(page);
        const names = ['  a b ', '   '];
        for (const [i, name] of names.entries()) {
          await h.shows(page, 'name:');
          await h.type(page, name);
          await h.shows(page, 'name:' + name, 'the name typed');
          await h.press(page, 'Enter');
          await h.shows(page, 'banner:');
          await h.type(page, '1');
          await h.press(page, 'Enter');
          await h.shows(page, 'note:1');
          await h.press(page, 'x');
          await menuReached(page, '1', 1);
          if (i === names.length - 1) await h.press(page, 'ArrowDown');
          await h.press(page, 'Enter');
        }
        await h.ended(page);
        await list(page);
        // Each run of spaces takes room on the page, about a space's width
        // for each.
        const widths = await page.evaluate(() => {
          const out = {};
          for (const tr of document.querySelectorAll('#files tr')) {
            const cell = tr.cells[0];
            const probe = document.createElement('td');
            probe.textContent = 'x';
            tr.append(probe);
            const x =
              probe.firstChild.length &&
              (() => {
                const range = document.createRange();
                range.selectNodeContents(probe);
                return range.getBoundingClientRect().width;
              })();
            probe.remove();
            out[cell.textContent] = {
              x,
              spaces: [...cell.querySelectorAll('.spaces')].map((s) => s.getBoundingClientRect().width),
            };
          }
          return out;
        });
        h.equal(Object.keys(widths).sort(), names.slice().sort(), 'the names listed');
        for (const [name, w] of Object.entries(widths)) {
          const runs = name.trim() ? [2, 1] : [3];
          h.equal(w.spaces.length, runs.length, 'marked runs of spaces in ' + JSON.stringify(name));
          w.spaces.forEach((px, i) =>
            h.check(px >= runs[i] * w.x * 0.3, 'the spaces of ' + JSON.stringify(name) + ' take ' + px + ' px'),
          );
        }
      }),
  ],
);

// Too little room for the count (Chromium's DevTools protocol sets the
// origin's quota): the write error leaves the file incomplete.
if (kind === 'chromium')
  list_.push([
    'a write error: incomplete, both sizes, Save names it so',
    () =>
      h.withPage(kind, async (page, { site }) => {
        const cdp = await page.createCDPSession();
        await cdp.send('Storage.overrideQuotaForOrigin', { origin: site.url.replace(/\/$/, ''), quotaSize: 2000 });
        await startCount(page, 'full.txt', '100');
        await h.shows(page, 'write_error:100,42', 'the write error');
        await h.press(page, 'x');
        await h.ended(page);
        await checkIncomplete(page, 'full.txt', h.countBytes(100).length);
      }),
  ]);

h.cases(list_);
