// SPDX-License-Identifier: MIT
// The README's picture of the page on a phone (390x844 at a device pixel
// ratio of 3, touch emulated, headless Chromium): the repeat menu of a
// second run, the first count listed; cut below the panel's last line and
// written as a palette PNG where it has at most 256 colours.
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
  const len = Buffer.alloc(4), crc = Buffer.alloc(4);
  len.writeUInt32BE(data.length);
  crc.writeUInt32BE(zlib.crc32(Buffer.concat([Buffer.from(kind), data])) >>> 0);
  return Buffer.concat([len, Buffer.from(kind), data, crc]);
}

// RGB(A) pixels as a PNG: indexed where 256 colours do, else RGB.
function encode(w, hgt, rgba) {
  const colours = new Map();
  for (let i = 0; i < w * hgt && colours.size <= 256; ++i) {
    const c = (rgba[4 * i] << 16) | (rgba[4 * i + 1] << 8) | rgba[4 * i + 2];
    if (!colours.has(c)) colours.set(c, colours.size);
  }
  const indexed = colours.size <= 256, bpp = indexed ? 1 : 3;
  const rows = Buffer.alloc((w * bpp + 1) * hgt);
  for (let y = 0; y < hgt; ++y)
    for (let x = 0; x < w; ++x) {
      const i = 4 * (y * w + x), o = y * (w * bpp + 1) + 1 + x * bpp;
      if (indexed) rows[o] = colours.get((rgba[i] << 16) | (rgba[i + 1] << 8) | rgba[i + 2]);
      else rows.set([rgba[i], rgba[i + 1], rgba[i + 2]], o);
    }
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(w, 0);
  ihdr.writeUInt32BE(hgt, 4);
  ihdr[8] = 8;
  ihdr[9] = indexed ? 3 : 2;
  const parts = [Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]), chunk('IHDR', ihdr)];
  if (indexed) parts.push(chunk('PLTE', Buffer.from([...colours.keys()].flatMap((c) => [c >> 16, (c >> 8) & 255, c & 255]))));
  parts.push(chunk('IDAT', zlib.deflateSync(rows, { level: 9 })), chunk('IEND', Buffer.alloc(0)));
  return Buffer.concat(parts);
}

h.withPage('chromium', async (first, { browser, site }) => {
  const page = await browser.newPage();
  await page.setViewport({ width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true });
  await page.goto(site.url);
  await h.pastWelcome(page);
  await h.run(page, 'five.txt', '5', 15, 0);
  await h.shows(page, 'name:');
  await h.type(page, 'again.txt');
  await h.press(page, 'Enter');
  await h.shows(page, 'banner:');
  await h.type(page, '5');
  await h.press(page, 'Enter');
  await h.shows(page, 'note:5');
  await h.press(page, 'x');
  await h.shows(page, 'menu:5,15,0');
  await page.evaluate(() => gubTest.listed());
  await h.sleep(300);
  const bottom = await page.evaluate(() => {
    const note = document.getElementById('files-note').getBoundingClientRect();
    return Math.min(innerHeight, note.bottom + 12);
  });
  const shot = decodePng(Buffer.from(await page.screenshot({ encoding: 'binary' })));
  const hgt = Math.round(bottom * 3);
  fs.writeFileSync(out, encode(shot.width, hgt, shot.rgba.subarray(0, shot.width * hgt * 4)));
  console.log(out + ': ' + shot.width + 'x' + hgt + ', ' + fs.statSync(out).size + ' bytes');
}).catch((e) => {
  console.log(e);
  process.exit(1);
});
