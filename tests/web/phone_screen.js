// SPDX-License-Identifier: MIT
// The README's picture of the page on a phone (390x844 at a device pixel
// ratio of 3, touch emulated, headless Chromium): the repeat menu of a
// second run, the first count listed; cut below the panel's list and
// written as a palette PNG (256 colours).
//
//   node tests/web/phone_screen.js docs/screens/web-phone.png
'use strict';

const fs = require('fs');
const zlib = require('zlib');
const h = require('./harness');
const { decodePng } = require('./png');

process.argv[3] = process.argv[2];
process.argv[2] = 'chromium';
h.browserKind();
const out = process.argv[3] || 'docs/screens/web-phone.png';

function chunk(kind, data) {
  const len = Buffer.alloc(4),
    crc = Buffer.alloc(4);
  len.writeUInt32BE(data.length);
  crc.writeUInt32BE(zlib.crc32(Buffer.concat([Buffer.from(kind), data])) >>> 0);
  return Buffer.concat([len, Buffer.from(kind), data, crc]);
}

// RGB(A) pixels as an indexed PNG: the 256 commonest colours, every other
// one drawn as the nearest of them (the panel's smoothed letters).
function encode(w, hgt, rgba) {
  const count = new Map();
  for (let i = 0; i < w * hgt; ++i) {
    const c = (rgba[4 * i] << 16) | (rgba[4 * i + 1] << 8) | rgba[4 * i + 2];
    count.set(c, (count.get(c) || 0) + 1);
  }
  const kept = [...count.keys()].sort((a, b) => count.get(b) - count.get(a)).slice(0, 256);
  const index = new Map(kept.map((c, i) => [c, i]));
  const nearest = (c) => {
    let best = 0,
      bd = Infinity;
    kept.forEach((k, i) => {
      const d =
        ((k >> 16) - (c >> 16)) ** 2 + (((k >> 8) & 255) - ((c >> 8) & 255)) ** 2 + ((k & 255) - (c & 255)) ** 2;
      if (d < bd) [best, bd] = [i, d];
    });
    index.set(c, best);
    return best;
  };
  const rows = Buffer.alloc((w + 1) * hgt);
  for (let y = 0; y < hgt; ++y)
    for (let x = 0; x < w; ++x) {
      const i = 4 * (y * w + x),
        c = (rgba[i] << 16) | (rgba[i + 1] << 8) | rgba[i + 2];
      rows[y * (w + 1) + 1 + x] = index.has(c) ? index.get(c) : nearest(c);
    }
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(w, 0);
  ihdr.writeUInt32BE(hgt, 4);
  ihdr[8] = 8;
  ihdr[9] = 3;
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', ihdr),
    chunk('PLTE', Buffer.from(kept.flatMap((c) => [c >> 16, (c >> 8) & 255, c & 255]))),
    chunk('IDAT', zlib.deflateSync(rows, { level: 9 })),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}

h.withPage('chromium', async (first, { browser, site }) => {
  const page = await browser.newPage();
  await page.setViewport({ width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true });
  await page.goto(site.url);
  await h.pastWelcome(page);
  await h.run(page, 'five.txt', '5', 15, 0);
  await h.shows(page, 'name:');
  await h.toTheNote(page, 'again.txt', '5');
  await h.press(page, 'x');
  await h.shows(page, 'menu:5,15,0');
  await page.evaluate(() => gubTest.listed());
  await h.sleep(300);
  const bottom = await page.evaluate(() => {
    const note = document.getElementById('files-note').getBoundingClientRect();
    return Math.min(innerHeight, note.bottom + 4);
  });
  const shot = decodePng(Buffer.from(await page.screenshot({ encoding: 'binary' })));
  const hgt = Math.round(bottom * 3);
  fs.writeFileSync(out, encode(shot.width, hgt, shot.rgba.subarray(0, shot.width * hgt * 4)));
  console.log(out + ': ' + shot.width + 'x' + hgt + ', ' + fs.statSync(out).size + ' bytes');
}).catch((e) => {
  console.log(e);
  process.exit(1);
});
