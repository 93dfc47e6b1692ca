// SPDX-License-Identifier: MIT
// The page offline and installable: after one visit the service worker
// holds every file of the site, and with the network cut (every connection
// to the server dropped; in Chromium the page's network off too) a reload
// shows the welcome and writes a count N = 5 exactly; a new site (a new
// version in sw.js) replaces the kept one; the manifest's icons load; no
// request for a missing favicon.ico; from file:// the page says to serve it.
'use strict';

const fs = require('fs');
const os = require('os');
const path = require('path');
const h = require('./harness');

const kind = h.browserKind();

// Waits until the service worker controls the page and its cache holds the
// site's files; returns the cache's name and its files' paths.
async function kept(page) {
  await page.waitForFunction(
    async () => {
      if (!navigator.serviceWorker.controller) return false;
      const names = (await caches.keys()).filter((k) => k.startsWith('gub-site-'));
      if (names.length !== 1) return false;
      return (
        (await (await caches.open(names[0])).keys()).length > 0 &&
        (await navigator.serviceWorker.ready).active.state === 'activated'
      );
    },
    { polling: 100, timeout: h.DEADLINE },
  );
  return page.evaluate(async () => {
    const name = (await caches.keys()).find((k) => k.startsWith('gub-site-'));
    const files = (await (await caches.open(name)).keys()).map((r) => new URL(r.url).pathname).sort();
    return { name, files };
  });
}

// Waits until the page's service worker is active: a load after that is
// its to control (one before it, on a slow machine, is not).
async function installed(page) {
  await page.waitForFunction(
    async () => {
      const r = await navigator.serviceWorker.getRegistration();
      return !!(r && r.active && r.active.state === 'activated');
    },
    { polling: 100, timeout: h.DEADLINE },
  );
}

// The site's files (bar the service worker), as the server has them.
function siteFiles(dir) {
  return ['/']
    .concat(
      fs
        .readdirSync(dir)
        .filter((f) => f !== 'sw.js')
        .map((f) => '/' + f),
    )
    .sort();
}

async function cut(page, site) {
  site.cut();
  if (kind === 'chromium') await page.setOfflineMode(true);
}

const list = [
  [
    'after one visit, with no network: the welcome and a count of 5, exact',
    () =>
      h.withPage(kind, async (page, { site }) => {
        await h.shows(page, 'welcome');
        // The first visit installs the worker; it controls the next load.
        await installed(page);
        await page.reload();
        const k = await kept(page);
        h.equal(k.files, siteFiles(h.SITE), 'the files kept');
        await cut(page, site);
        const before = site.requests.length;
        await page.reload();
        await h.pastWelcome(page);
        await h.run(page, 'five.txt', '5', 15, 1);
        h.equal(await h.ended(page), { status: 0, interrupted: false }, 'ended()');
        h.check((await h.fileBytes(page, 'five.txt')).equals(h.countBytes(5)), 'five.txt is not the count for 5');
        h.equal(site.requests.slice(before), [], 'requests that reached the server with the network cut');
      }),
  ],
  [
    'a new site replaces the kept one',
    async () => {
      const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'gub-web-site-'));
      try {
        fs.cpSync(h.SITE, dir, { recursive: true });
        await h.withPage(
          kind,
          async (page, { site }) => {
            await h.shows(page, 'welcome');
            await installed(page);
            await page.reload();
            const old = await kept(page);
            // A new build: another page and another version.
            const index = path.join(dir, 'index.html'),
              sw = path.join(dir, 'sw.js');
            fs.writeFileSync(
              index,
              fs.readFileSync(index, 'utf8').replace('<title>', '<meta name="gub-build" content="new"><title>'),
            );
            const src = fs.readFileSync(sw, 'utf8');
            h.check(/const VERSION = '[0-9a-f]{16}';/.test(src), 'sw.js has no version made by the build');
            fs.writeFileSync(sw, src.replace(/const VERSION = '[0-9a-f]{16}';/, "const VERSION = 'a0a0a0a0a0a0a0a0';"));
            await page.reload();
            await page.waitForFunction(
              async () => {
                const names = (await caches.keys()).filter((k) => k.startsWith('gub-site-'));
                return names.length === 1 && names[0] === 'gub-site-a0a0a0a0a0a0a0a0';
              },
              { polling: 100, timeout: h.DEADLINE },
            );
            await cut(page, site);
            await page.reload();
            await h.shows(page, 'welcome');
            h.check(
              await page.evaluate(() => !!document.querySelector('meta[name="gub-build"]')),
              'the old page still shown after the new site was kept (' + old.name + ')',
            );
          },
          { dir },
        );
      } finally {
        fs.rmSync(dir, { recursive: true, force: true });
      }
    },
  ],
  [
    "installable: the manifest's icons load at their sizes; no request for a missing favicon.ico",
    () =>
      h.withPage(kind, async (page, { site }) => {
        await h.shows(page, 'welcome');
        await page.reload();
        await h.shows(page, 'welcome');
        await h.sleep(1000);
        h.check(!site.requests.includes('/favicon.ico'), 'favicon.ico was asked for: ' + site.requests.join(' '));
        const got = await page.evaluate(async () => {
          const href = document.querySelector('link[rel="manifest"]').href;
          const m = await (await fetch(href)).json();
          const icons = [];
          const link = document.querySelector('link[rel="icon"]');
          for (const i of m.icons.concat(link ? [{ src: link.href, sizes: '32x32' }] : [])) {
            const img = new Image();
            img.src = new URL(i.src, href).href;
            await img.decode();
            icons.push([i.sizes, img.naturalWidth + 'x' + img.naturalHeight]);
          }
          return { name: m.name, display: m.display, icons };
        });
        h.equal([got.name, got.display], ["Gub's Count", 'standalone'], 'the manifest');
        h.equal(
          got.icons.map((i) => i[0]),
          ['192x192', '512x512', '32x32'],
          'the icons',
        );
        for (const [want, size] of got.icons) h.equal(size, want, 'an icon');
      }),
  ],
  [
    'from file://: the page says to serve it over http',
    () =>
      h.withPage(kind, async (page) => {
        await page.goto('file://' + path.join(h.SITE, 'index.html'));
        const shown = await page.evaluate(() => {
          const m = document.getElementById('from-file');
          return m && !m.hidden && m.getBoundingClientRect().height > 0 ? m.textContent : '';
        });
        h.check(/make serve/.test(shown), 'no word on serving the page: ' + JSON.stringify(shown));
      }),
  ],
];
h.cases(list);
