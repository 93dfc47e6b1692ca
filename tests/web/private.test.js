// SPDX-License-Identifier: MIT
// The page in a private window, as each engine gives it: Firefox's private
// browsing (every window private) has no origin-private file system, so the
// panel says the browser keeps no files and a count ends in the create
// error; Chromium's off-the-record context (a browser context of its own)
// keeps the files in memory under a quota of its own, and the count is
// written as in a normal window (docs/development.md has what was seen).
'use strict';
const h = require('./harness');

const kind = h.browserKind();

// The panel's note once the page has listed the files.
async function panelNote(page) {
  await page.waitForFunction(() => document.getElementById('files-note').textContent !== '', { timeout: h.DEADLINE });
  return page.evaluate(() => document.getElementById('files-note').textContent);
}

// A private window on a fresh server, closed after fn.
async function inPrivate(fn) {
  const site = await h.serve();
  const browser = await h.launch(
    kind,
    kind === 'firefox' ? { prefs: { 'browser.privatebrowsing.autostart': true } } : {},
  );
  try {
    const page = kind === 'chromium' ? await (await browser.createBrowserContext()).newPage() : await browser.newPage();
    const log = [];
    page.on('console', (m) => log.push(m.text()));
    page.on('pageerror', (e) => log.push('page error: ' + e.message));
    await page.setViewport({ width: 1280, height: 800 });
    await page.goto(site.url);
    try {
      await fn(page);
    } catch (e) {
      if (log.length) e.message += '\npage log:\n' + log.slice(-20).join('\n');
      throw e;
    }
  } finally {
    await browser.close();
    site.close();
  }
}

const list = [];
if (kind === 'firefox')
  list.push([
    'private browsing: no files, the create error, a key, status 1',
    () =>
      inPrivate(async (page) => {
        h.equal(await panelNote(page), 'This browser keeps no files for the page here (SecurityError).', 'the panel');
        await h.pastWelcome(page);
        await h.shows(page, 'name:');
        await h.type(page, 'priv.txt');
        await h.press(page, 'Enter');
        await h.shows(page, 'create_error:priv.txt', 'the create error');
        await h.press(page, 'x');
        await h.shows(page, 'cleared', 'the grey screen');
        h.equal(await h.ended(page), { status: 1, interrupted: false }, 'ended()');
      }),
  ]);
else
  list.push([
    'off the record: the count written, listed and whole',
    () =>
      inPrivate(async (page) => {
        h.check((await panelNote(page)).startsWith('None yet.'), 'the panel before the count');
        await h.pastWelcome(page);
        await h.run(page, 'priv.txt', '100', 42, 1);
        await h.shows(page, 'farewell', 'the farewell');
        h.equal(await h.ended(page), { status: 0, interrupted: false }, 'ended()');
        h.check((await h.fileBytes(page, 'priv.txt')).equals(h.countBytes(100)), 'priv.txt holds the count of 100');
        await page.waitForFunction(() => document.querySelector('#files td.name')?.textContent === 'priv.txt', {
          timeout: h.DEADLINE,
        });
      }),
  ]);

h.cases(list);
