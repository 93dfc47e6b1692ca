// SPDX-License-Identifier: MIT
// The largest count, N = 32767 (1,652,109,896 bytes), in Chromium with a
// persistent profile: the file's size, its last group and its digest right,
// the bar only ever moving forward and full under the menu. How live the
// page stays meanwhile (the gaps between animation frames, how often the
// bar is seen to move) depends on the machine's load: make bench-web
// measures it.
'use strict';

const h = require('./harness');

const kind = h.browserKind();
const SIZE = 1652109896;

h.cases([
  [
    'N = 32767: size, last bytes, every byte, the bar moving forward only',
    () =>
      h.withPage(kind, async (page) => {
        const room = await page.evaluate(async () => {
          const e = await navigator.storage.estimate();
          return e.quota - e.usage;
        });
        if (room < 2 * SIZE) h.skip('the origin has ' + (room / 1e9).toFixed(2) + ' GB of room, 3.3 GB needed');
        await h.pastWelcome(page);
        await h.shows(page, 'name:');
        await h.toTheNote(page, 'big.txt', '32767');
        await h.watchFrames(page);
        const t0 = Date.now();
        await h.press(page, 'x');
        await h.shows(page, 'menu:32767,42,0', 'the menu after the count', 120000);
        const secs = (Date.now() - t0) / 1000;
        const w = await h.framesWatched(page);
        console.log(
          'measure: ' +
            secs.toFixed(2) +
            ' s from the key to the menu; ' +
            w.frames +
            ' frames, the longest gap ' +
            w.max.toFixed(1) +
            ' ms; bar counts seen ' +
            w.blocks.join(','),
        );
        // (The first frame with the window may come late on a loaded machine:
        // the bar need not be seen empty.)
        h.check(
          w.blocks.length > 0 && w.blocks.every((b, i) => i === 0 || b > w.blocks[i - 1]),
          'the bar did not only move forward: ' + w.blocks.join(','),
        );
        h.equal(await page.evaluate(() => gubTest.fileSize('big.txt')), SIZE, 'the size of big.txt');
        const last = h.groupBytes(32767);
        const tail = Buffer.from(
          await page.evaluate((a, n) => gubTest.fileBytes('big.txt', a, n), SIZE - last.length - 16, last.length + 16),
        );
        h.check(tail.subarray(16).equals(last), "the last group of big.txt is not the count's");
        h.check(
          tail.subarray(0, 16).toString('latin1').endsWith('\x83\x9b \r\n'),
          'the group before the last does not end as it should',
        );
        // Every byte, by a digest made in the page and one of the count.
        const digest = await page.evaluate(async () => {
          const f = await (await navigator.storage.getDirectory()).getFileHandle('big.txt');
          const file = await f.getFile();
          let hash = 0x811c9dc5;
          const step = 16 << 20;
          for (let at = 0; at < file.size; at += step) {
            const b = new Uint8Array(await file.slice(at, at + step).arrayBuffer());
            const n = b.length & ~3;
            const w = new Uint32Array(b.buffer, 0, n >> 2);
            for (let i = 0; i < w.length; ++i) hash = Math.imul(hash ^ w[i], 0x01000193) >>> 0;
            if (n < b.length) {
              let last = 0;
              for (let i = n; i < b.length; ++i) last |= b[i] << (8 * (i - n));
              hash = Math.imul(hash ^ last, 0x01000193) >>> 0;
            }
          }
          return hash.toString(16).padStart(8, '0');
        });
        h.equal(digest, h.digest(32767), 'the digest of big.txt');
      }),
  ],
]);
