// SPDX-License-Identifier: MIT
// The count file writer in a browser against that browser's own limit, and
// the native writer, N = 32767 (1,652,109,896 bytes): make bench-web.
//
// In headless Chromium with a persistent profile: the program's writer is
// the dialogue run through the page, timed in its Worker from its first
// write to the end of its close; the limit is a ready 1 MiB buffer written
// in a loop to the origin-private file system from the same Worker, timed
// the same way. The native writer is build/bench/count_bench --writer-once
// in the build folder. Each round runs the three in a rotating order, each
// into a fresh file; prints min and median and the writer's ratio to the
// limit (target at most 1.2).
'use strict';

const childProcess = require('child_process');
const path = require('path');
const h = require('./harness');

const ROUNDS = Number(process.env.GUB_BENCH_ROUNDS || 5);
const SIZE = 1652109896;
const build = path.resolve(process.argv[2] || 'build');
process.argv[2] = 'chromium';
h.browserKind();

async function removeAll(page) {
  await page.evaluate(async () => {
    const root = await navigator.storage.getDirectory();
    for await (const k of root.keys()) await root.removeEntry(k);
  });
}

const fs = require('fs');
const zlib = require('zlib');

// The site's size, each file compressed as a server would (gzip -9), and
// the time from the start of the page's load to the welcome on the canvas.
async function sizeAndStart(browser, url) {
  let raw = 0, packed = 0;
  for (const f of fs.readdirSync(h.SITE)) {
    const b = fs.readFileSync(path.join(h.SITE, f));
    raw += b.length;
    packed += zlib.gzipSync(b, { level: 9 }).length;
  }
  console.log('the site: ' + (raw / 1024).toFixed(1) + ' KiB, ' + (packed / 1024).toFixed(1) + ' KiB compressed (target under 200 KB)');
  const want = h.screen('welcome').page;
  const ms = [];
  for (let i = 0; i < 5; ++i) {
    const p = await browser.newPage();
    await p.goto(url);
    ms.push(await p.evaluate((w) => new Promise((resolve) => {
      const tick = () => (gubTest.page().every((v, k) => v === w[k]) ? resolve(performance.now()) : requestAnimationFrame(tick));
      tick();
    }), want));
    await p.close();
  }
  ms.sort((a, b) => a - b);
  console.log('the welcome on the canvas after the load began: min ' + ms[0].toFixed(0) + ' ms  median ' + ms[2].toFixed(0) + ' ms (target 1 s)');
}

(async () => {
  const site = await h.serve();
  const browser = await h.launch('chromium');
  await sizeAndStart(browser, site.url);
  const page = await h.open(browser, site.url);
  const room = await page.evaluate(async () => {
    const e = await navigator.storage.estimate();
    return e.quota - e.usage;
  });
  if (room < 2 * SIZE) h.skip('the origin has ' + (room / 1e9).toFixed(2) + ' GB of room');
  await h.pastWelcome(page);
  const times = { writer: [], limit: [], native: [], ratio: [] };
  let run = 0;
  const contenders = {
    // One run of the dialogue: the name, the count, the key after the size
    // note; ДА at the menu closes the file and starts the next run.
    writer: async () => {
      const name = 'w' + run++ + '.txt';
      await h.shows(page, 'name:');
      await h.type(page, name);
      await h.press(page, 'Enter');
      await h.shows(page, 'banner:');
      await h.type(page, '32767');
      await h.press(page, 'Enter');
      await h.shows(page, 'note:32767');
      await h.press(page, 'x');
      await h.shows(page, 'menu:32767,42,0', 'the menu', 120000);
      await h.press(page, 'Enter');
      const t = await page.waitForFunction((n) => gubTest.writeTimes().find((x) => x.name === n), { polling: 20 }, name);
      const r = await t.jsonValue();
      if (r.bytes !== SIZE) throw new Error('the writer wrote ' + r.bytes + ' bytes');
      return r.ms / 1000;
    },
    limit: async () => {
      await h.shows(page, 'name:');
      const r = await page.evaluate((n) => gubTest.limit('limit.bin', n), SIZE);
      if (r.ms < 0 || r.bytes !== SIZE) throw new Error('the limit run failed');
      return r.ms / 1000;
    },
    native: async () => {
      const out = childProcess.execFileSync(path.join(build, 'bench', 'count_bench'), ['--writer-once', build], { encoding: 'utf8' });
      return Number(out.trim());
    },
  };
  const names = Object.keys(contenders);
  for (let round = 0; round <= ROUNDS; ++round) {
    const line = [];
    const got = {};
    for (let i = 0; i < names.length; ++i) {
      const c = names[(i + round) % names.length];
      await removeAll(page);
      got[c] = await contenders[c]();
      line.push(c + ' ' + got[c].toFixed(3) + ' s');
    }
    // Round 0 warms up, untimed.
    if (round > 0) {
      for (const c of names) times[c].push(got[c]);
      times.ratio.push(got.writer / got.limit);
    }
    console.log((round === 0 ? '  warm-up: ' : '  round ' + round + ': ') + line.join('  '));
  }
  await removeAll(page);
  await browser.close();
  site.close();
  const med = (v) => {
    const s = v.slice().sort((a, b) => a - b);
    return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
  };
  const label = { writer: "the program's writer in Chromium", limit: "Chromium's limit (1 MiB buffer loop)", native: 'the native writer' };
  console.log('N = 32767 in a browser, ' + ROUNDS + ' rounds:');
  for (const c of names)
    console.log('  ' + label[c].padEnd(38) + ' min ' + Math.min(...times[c]).toFixed(3) + ' s  median ' + med(times[c]).toFixed(3) + ' s');
  const r = med(times.ratio);
  console.log('  writer / limit: ' + (Math.min(...times.writer) / Math.min(...times.limit)).toFixed(2) + ' (of the minima)  ' +
    r.toFixed(2) + ' (median of the rounds)  target 1.20: ' + (r <= 1.2 ? 'met' : 'MISSED'));
})().catch((e) => {
  console.log('bench failed: ' + (e.stack || e));
  process.exit(1);
});
