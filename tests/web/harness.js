// SPDX-License-Identifier: MIT
// The browser tests' driver: the built site served on 127.0.0.1, headless
// Chromium or Firefox ESR through puppeteer-core, the page's test hook
// (window.gubTest), and what the other tests expect (tools/web_expected:
// the screens of tests/support/screens.h, the count files of
// tests/support/count_oracle.h).
//
// Each test file is a program: `node FILE chromium|firefox`. It exits 0 when
// every check passed, 1 on a failure, 77 (ctest's skip) when something it
// needs is missing, saying what.
'use strict';

const childProcess = require('child_process');
const fs = require('fs');
const http = require('http');
const os = require('os');
const path = require('path');

const ROOT = path.resolve(__dirname, '..', '..');
const SKIP = 77;

function skip(why) {
  console.log('SKIPPED: ' + why);
  process.exit(SKIP);
}

let puppeteer;
try {
  puppeteer = require('puppeteer-core');
} catch (e) {
  skip('puppeteer-core is not installed (npm ci in tests/web)');
}

const SITE = process.env.GUB_WEB_SITE || path.join(ROOT, 'build-web', 'site');
const EXPECTED = process.env.GUB_WEB_EXPECTED || path.join(ROOT, 'build', 'tools', 'web_expected');

function chromiumPath() {
  const candidates = [
    process.env.GUB_CHROMIUM,
    path.join(ROOT, 'build-web', 'chromium', 'usr', 'lib', 'chromium', 'chromium-headless-shell'),
    '/usr/lib/chromium/chromium-headless-shell',
    '/usr/bin/chromium',
  ];
  return candidates.find((p) => p && fs.existsSync(p));
}

function firefoxPath() {
  return [process.env.GUB_FIREFOX, '/usr/bin/firefox-esr', '/usr/bin/firefox'].find((p) => p && fs.existsSync(p));
}

// Why the tests cannot run in this browser (no site, browser or tool), or
// '' when they can.
function missing(kind) {
  if (!fs.existsSync(path.join(SITE, 'gub.wasm'))) {
    let em = true;
    try {
      childProcess.execFileSync('sh', ['-c', 'command -v em++'], { stdio: 'ignore' });
    } catch (e) {
      em = false;
    }
    return em
      ? 'the site is not built (make web)'
      : 'emscripten is not installed (apt-get install emscripten), so no site';
  }
  if (!fs.existsSync(EXPECTED)) return 'tools/web_expected is not built (' + EXPECTED + ')';
  if (kind === 'chromium' && !chromiumPath())
    return "Chromium's headless shell is not found (tools/get_chromium.sh, or GUB_CHROMIUM)";
  if (kind === 'firefox' && !firefoxPath()) return 'Firefox is not installed (apt-get install firefox-esr)';
  return '';
}

// The browser named on the command line, or a skip when it or the site is
// missing.
function browserKind() {
  const kind = process.argv[2] || 'chromium';
  const why = missing(kind);
  if (why) skip(why);
  return kind;
}

// ---- The site ---------------------------------------------------------------

const TYPES = {
  '.html': 'text/html',
  '.js': 'text/javascript',
  '.wasm': 'application/wasm',
  '.bin': 'application/octet-stream',
  '.txt': 'text/plain',
  '.png': 'image/png',
  '.webmanifest': 'application/manifest+json',
};

// Serves the site on a free port of 127.0.0.1; counts the requests.
// cut(): from then on every connection is dropped, as with no network.
function serve(dir = SITE) {
  return new Promise((resolve) => {
    const requests = [];
    let down = false;
    const server = http.createServer((req, res) => {
      if (down) {
        req.socket.destroy();
        return;
      }
      const url = new URL(req.url, 'http://x');
      requests.push(url.pathname);
      let file = path.join(dir, decodeURIComponent(url.pathname));
      if (url.pathname.endsWith('/')) file = path.join(file, 'index.html');
      if (!file.startsWith(dir) || !fs.existsSync(file)) {
        res.writeHead(404);
        res.end();
        return;
      }
      res.writeHead(200, {
        'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream',
        'Cache-Control': 'no-cache',
      });
      fs.createReadStream(file).pipe(res);
    });
    server.listen(0, '127.0.0.1', () => {
      resolve({
        url: 'http://127.0.0.1:' + server.address().port + '/',
        requests,
        close: () => server.close(),
        cut: () => {
          down = true;
          server.closeAllConnections();
        },
      });
    });
  });
}

// ---- Browsers ---------------------------------------------------------------

// A browser with a profile of its own (a fresh temporary one unless given):
// a persistent profile, not an off-the-record one, whose storage is small
// and slow.
async function launch(kind, opts = {}) {
  const profile = opts.profile || fs.mkdtempSync(path.join(os.tmpdir(), 'gub-web-' + kind + '-'));
  let browser;
  if (kind === 'firefox') {
    browser = await puppeteer.launch({
      browser: 'firefox',
      executablePath: firefoxPath(),
      headless: true,
      userDataDir: profile,
      extraPrefsFirefox: Object.assign(
        {
          'browser.download.dir': opts.downloads || profile,
          'browser.download.folderList': 2,
          'browser.download.useDownloadDir': true,
          'browser.download.always_ask_before_handling_new_types': false,
        },
        opts.prefs || {},
      ),
      protocolTimeout: 600000,
    });
  } else {
    browser = await puppeteer.launch({
      executablePath: chromiumPath(),
      headless: 'shell',
      userDataDir: profile,
      args: ['--no-sandbox', '--disable-gpu', '--window-size=1280,800'],
      protocolTimeout: 600000,
    });
  }
  const close = browser.close.bind(browser);
  browser.close = async () => {
    await coverageTaken(browser);
    await close();
    if (!opts.profile) fs.rmSync(profile, { recursive: true, force: true });
  };
  if (COVERAGE && kind === 'chromium') {
    browser.gubCovered = new Set();
    browser.on('targetcreated', async (t) => {
      if (t.type() === 'page') coverPage(browser, await t.page());
    });
  }
  return browser;
}

// ---- The page's line coverage (make coverage) -------------------------------

// GUB_JS_COVERAGE=DIR: each page of Chromium measures the site's modules
// with V8's own coverage, written to DIR when the page or its browser closes,
// in node's form (NODE_V8_COVERAGE), their addresses those of the modules'
// sources, for c8 to report beside the node tests'. The Worker's gub.js is
// left out: emscripten's optimizer rewrote it (its scripts are measured in
// node, worker.test.js).
const COVERAGE = process.env.GUB_JS_COVERAGE;
const SOURCES = path.join(ROOT, 'console', 'web', 'site');
let coverageFiles = 0;

async function coverPage(browser, page) {
  if (!page || browser.gubCovered.has(page)) return;
  browser.gubCovered.add(page);
  try {
    await page.coverage.startJSCoverage({ resetOnNavigation: false, includeRawScriptCoverage: true });
  } catch (e) {
    browser.gubCovered.delete(page);
    return;
  }
  const close = page.close.bind(page);
  page.close = async (...args) => {
    await pageCoverage(browser, page);
    return close(...args);
  };
}

async function pageCoverage(browser, page) {
  if (!browser.gubCovered.delete(page)) return;
  let entries;
  try {
    entries = await page.coverage.stopJSCoverage();
  } catch (e) {
    return; // the page is gone, and its counts with it
  }
  const result = [];
  for (const e of entries) {
    const name = path.basename(new URL(e.url).pathname);
    const source = path.join(SOURCES, name);
    if (!name.endsWith('.js') || name === 'sw.js' || !fs.existsSync(source) || !e.rawScriptCoverage) continue;
    result.push(Object.assign({}, e.rawScriptCoverage, { url: require('url').pathToFileURL(source).href }));
  }
  fs.mkdirSync(COVERAGE, { recursive: true });
  const file = path.join(COVERAGE, 'coverage-page-' + process.pid + '-' + coverageFiles++ + '.json');
  fs.writeFileSync(file, JSON.stringify({ result }));
}

async function coverageTaken(browser) {
  if (!browser.gubCovered) return;
  for (const page of [...browser.gubCovered]) await pageCoverage(browser, page);
}

// A new page of the site; init, when given, runs in it before the page's
// own scripts (see watchWorker).
async function open(browser, url, init) {
  const page = await browser.newPage();
  const log = [];
  page.on('console', (m) => log.push(m.text()));
  page.on('pageerror', (e) => log.push('page error: ' + e.message));
  await page.setViewport({ width: 1280, height: 800 });
  if (browser.gubCovered) await coverPage(browser, page);
  if (init) await page.evaluateOnNewDocument(init);
  await page.goto(url);
  page.log = log;
  return page;
}

// ---- What the page shows ------------------------------------------------------

const expectedCache = {};

// The screens named (see tools/web_expected.cpp) as {page, cursor}.
function screens(...names) {
  const todo = names.filter((n) => !(n in expectedCache));
  if (todo.length)
    Object.assign(
      expectedCache,
      JSON.parse(childProcess.execFileSync(EXPECTED, todo, { encoding: 'utf8', maxBuffer: 1 << 26 })),
    );
  const out = {};
  for (const n of names) out[n] = expectedCache[n];
  return out;
}
function screen(name) {
  return screens(name)[name];
}

function countBytes(n) {
  return childProcess.execFileSync(EXPECTED, ['--count', String(n)], { maxBuffer: 1 << 30 });
}
// length bytes of the count file for n from offset (fewer at its end).
function countRange(n, offset, length) {
  return childProcess.execFileSync(EXPECTED, ['--range', String(n), String(offset), String(length)], {
    maxBuffer: 1 << 28,
  });
}
function digest(n) {
  return childProcess.execFileSync(EXPECTED, ['--digest', String(n)], { encoding: 'utf8' }).trim();
}
function groupBytes(j) {
  return childProcess.execFileSync(EXPECTED, ['--group', String(j)], { maxBuffer: 1 << 26 });
}

async function state(page) {
  return page.evaluate(() => ({ page: gubTest.page(), cursor: gubTest.cursor(), ended: gubTest.ended() }));
}

// The cells where two pages differ, a few of them, as text.
function diff(want, got) {
  const out = [];
  let n = 0;
  for (let i = 0; i < 2000; ++i) {
    if (want.page[2 * i] === got.page[2 * i] && want.page[2 * i + 1] === got.page[2 * i + 1]) continue;
    if (++n <= 8)
      out.push(
        '(' +
          (i % 80) +
          ',' +
          Math.floor(i / 80) +
          '): ' +
          hex(got.page[2 * i]) +
          '/' +
          hex(got.page[2 * i + 1]) +
          ', expected ' +
          hex(want.page[2 * i]) +
          '/' +
          hex(want.page[2 * i + 1]),
      );
  }
  if (n > 8) out.push('... ' + n + ' cells differ');
  const wc = want.cursor,
    gc = got.cursor;
  if (wc.visible !== gc.visible || (wc.visible && (wc.x !== gc.x || wc.y !== gc.y)))
    out.push('cursor ' + JSON.stringify(gc) + ', expected ' + JSON.stringify(wc));
  return out.join('\n');
}
function hex(b) {
  return b === undefined ? '--' : b.toString(16).toUpperCase().padStart(2, '0');
}

function same(want, got) {
  return diff(want, got) === '';
}

// How long a test waits for a state it needs before it fails, saying what
// it saw: long enough for a machine under a full load of other work.
const DEADLINE = 60000;

// Waits until the page shows the screen (the cursor's place counts only
// when it is visible).
async function shows(page, name, what, timeout = DEADLINE) {
  const want = screen(name);
  const until = Date.now() + timeout;
  let got;
  for (;;) {
    got = await state(page);
    if (same(want, got)) return got;
    if (Date.now() > until) break;
    await sleep(25);
  }
  throw new Error('not shown: ' + (what || name) + '\n' + diff(want, got) + '\n' + dump(got.page));
}

function dump(p) {
  const rows = [];
  for (let y = 0; y < 25; ++y) {
    let s = '';
    for (let x = 0; x < 80; ++x) {
      const c = p[2 * (y * 80 + x)];
      s += c >= 0x20 && c < 0x7f ? String.fromCharCode(c) : c === 0xb0 ? ':' : c >= 0x80 ? '#' : '.';
    }
    rows.push(s);
  }
  return rows.join('\n');
}

async function ended(page, timeout = DEADLINE) {
  const h = await page.waitForFunction(() => gubTest.ended(), { timeout, polling: 50 });
  return h.jsonValue();
}

function sleep(ms) {
  return new Promise((r) => setTimeout(r, ms));
}

// ---- Keys -------------------------------------------------------------------

// Puppeteer's key names, with the one BiDi refuses spelt out.
async function press(page, key, mods = []) {
  for (const m of mods) await page.keyboard.down(m);
  await page.keyboard.press(key === 'Space' ? ' ' : key);
  for (const m of mods.slice().reverse()) await page.keyboard.up(m);
}

async function type(page, text) {
  for (const ch of text) await page.keyboard.press(ch);
}

// ---- The dialogue ------------------------------------------------------------

// One run from the empty name field to the answer of the menu, every
// stable screen on the way; blocks: the bar's blocks for digits.
async function run(page, name, digits, blocks, pick) {
  await shows(page, 'name:', 'the empty name field');
  if (name) {
    await type(page, name);
    await shows(page, 'name:' + name, 'the name typed');
  }
  await press(page, 'Enter');
  await shows(page, 'banner:', 'the banner');
  await type(page, digits);
  await shows(page, 'banner:' + digits, 'the digits');
  await press(page, 'Enter');
  await shows(page, 'note:' + digits, 'the size note');
  await press(page, 'x');
  await shows(page, 'menu:' + digits + ',' + blocks + ',0', 'the repeat menu');
  if (pick === 1) {
    await press(page, 'ArrowDown');
    await shows(page, 'menu:' + digits + ',' + blocks + ',1', 'НЕТ highlighted');
  }
  await press(page, 'Enter');
}

// From the empty name field: the name typed, Enter, the digits, Enter, up to
// the size note.
async function toTheNote(page, name, digits) {
  await type(page, name);
  await press(page, 'Enter');
  await shows(page, 'banner:');
  await type(page, digits);
  await press(page, 'Enter');
  await shows(page, 'note:' + digits);
}

// A count of 100 into full.txt with 2,000 bytes of room for the page (the
// origin's quota, set through Chromium's DevTools protocol), up to the write
// error: the whole count is one batch, handed over after the bar is full.
async function toTheWriteError(page, site) {
  const cdp = await page.createCDPSession();
  await cdp.send('Storage.overrideQuotaForOrigin', { origin: site.url.replace(/\/$/, ''), quotaSize: 2000 });
  await pastWelcome(page);
  await shows(page, 'name:');
  await toTheNote(page, 'full.txt', '100');
  await press(page, 'x');
  await shows(page, 'write_error:100,42', 'the write error');
}

async function pastWelcome(page) {
  await shows(page, 'welcome', 'the welcome');
  await press(page, 'x');
}

async function fileBytes(page, name) {
  const size = await page.evaluate((n) => gubTest.fileSize(n), name);
  const parts = [];
  for (let at = 0; at < size; at += 1 << 20)
    parts.push(Buffer.from(await page.evaluate((n, a) => gubTest.fileBytes(n, a, 1 << 20), name, at)));
  return Buffer.concat(parts);
}

// ---- Checks -------------------------------------------------------------------

let failures = 0,
  passes = 0;

// Runs the named cases in order; each gets a fresh browser unless it says.
async function cases(list) {
  const only = process.env.GUB_WEB_ONLY;
  for (const [name, fn] of list) {
    if (only && !name.includes(only)) continue;
    const t0 = Date.now();
    try {
      await fn();
      ++passes;
      console.log('ok   ' + name + ' (' + ((Date.now() - t0) / 1000).toFixed(1) + ' s)');
    } catch (e) {
      ++failures;
      console.log('FAIL ' + name + ': ' + (e && e.stack ? e.stack : e));
    }
  }
  console.log(passes + ' passed, ' + failures + ' failed');
  process.exit(failures ? 1 : 0);
}

function check(cond, what) {
  if (!cond) throw new Error(what);
}
function equal(got, want, what) {
  const g = JSON.stringify(got),
    w = JSON.stringify(want);
  if (g !== w) throw new Error(what + ': got ' + g + ', expected ' + w);
}

// The title of the progress window, " Процесс " in code page 866, at
// columns 34..42 of row 9: the menu, when it comes, covers the bar's middle.
const PROGRESS_TITLE = [0x20, 0x8f, 0xe0, 0xae, 0xe6, 0xa5, 0xe1, 0xe1, 0x20];

// Gaps between animation frames and the bar's block counts while the
// progress window stands (with anyScreen, on every screen: the row of the
// bar read before the window comes, too), recorded in the page from now
// until framesWatched stops it and hands them over: { max, frames, blocks }.
function watchFrames(page, { anyScreen = false } = {}) {
  return page.evaluate(
    (title, anyScreen) => {
      window.__watch = { gaps: [], blocks: [], last: 0, on: true };
      const w = window.__watch;
      const tick = (t) => {
        if (w.last) w.gaps.push(t - w.last);
        w.last = t;
        const p = gubTest.page();
        let b = 0;
        for (let x = 17; x <= 58; ++x) b += p[2 * (10 * 80 + x)] === 0xb2 ? 1 : 0;
        const writing = anyScreen || title.every((c, i) => p[2 * (9 * 80 + 34 + i)] === c);
        if (writing && (!w.blocks.length || w.blocks[w.blocks.length - 1] !== b)) w.blocks.push(b);
        if (w.on) requestAnimationFrame(tick);
      };
      requestAnimationFrame(tick);
    },
    PROGRESS_TITLE,
    anyScreen,
  );
}

function framesWatched(page) {
  return page.evaluate(() => {
    const w = window.__watch;
    w.on = false;
    return { max: Math.max(...w.gaps), frames: w.gaps.length, blocks: w.blocks };
  });
}

// For open's init: every message of the program's Worker to the page but
// the pictures, each with the page's time of its arrival (at), in
// window.gubMessages; and the time of the last keydown with Ctrl held in
// window.gubCtrlKeyAt.
function watchWorker() {
  window.gubMessages = [];
  const Original = window.Worker;
  window.Worker = function (url, options) {
    const w = new Original(url, options);
    w.addEventListener('message', (m) => {
      if (m.data && m.data.t !== 'page') window.gubMessages.push(Object.assign({ at: performance.now() }, m.data));
    });
    return w;
  };
  document.addEventListener(
    'keydown',
    (e) => {
      if (e.ctrlKey && e.key !== 'Control') window.gubCtrlKeyAt = performance.now();
    },
    true,
  );
}

// The Worker's messages of the kinds named, as watchWorker keeps them.
async function messages(page, ...kinds) {
  return page.evaluate((k) => window.gubMessages.filter((m) => k.includes(m.t)), kinds);
}

// A browser and the page on a fresh server, closed after fn; opts.init as
// for open.
// A fresh folder for a test's downloads, handed to fn and removed after it.
async function withDownloads(fn) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'gub-web-dl-'));
  try {
    return await fn(dir);
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

async function withPage(kind, fn, opts = {}) {
  const site = await serve(opts.dir || SITE);
  const browser = await launch(kind, opts);
  try {
    const page = await open(browser, site.url, opts.init);
    try {
      await fn(page, { browser, site });
    } catch (e) {
      if (page.log.length) e.message += '\npage log:\n' + page.log.slice(-20).join('\n');
      throw e;
    }
  } finally {
    await browser.close();
    site.close();
  }
}

module.exports = {
  ROOT,
  SITE,
  skip,
  missing,
  browserKind,
  serve,
  launch,
  open,
  screens,
  screen,
  countBytes,
  countRange,
  groupBytes,
  digest,
  state,
  DEADLINE,
  diff,
  same,
  shows,
  ended,
  sleep,
  press,
  type,
  run,
  toTheNote,
  toTheWriteError,
  pastWelcome,
  fileBytes,
  cases,
  check,
  equal,
  withPage,
  withDownloads,
  dump,
  watchWorker,
  watchFrames,
  framesWatched,
  messages,
};
