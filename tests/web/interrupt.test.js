// SPDX-License-Identifier: MIT
// Ctrl+C and Ctrl+Break end the program at once, as interrupted, also in the
// middle of the largest count: the Worker looks at its keys between batches.
// The file then holds a whole start of the count, and no more.
'use strict';

const h = require('./harness');

const kind = h.browserKind();
const N = 32767;
const SIZE = 1652109896;
const MIB = 1 << 20;

async function toTheNote(page, name, digits) {
  await h.pastWelcome(page);
  await h.shows(page, 'name:');
  await h.toTheNote(page, name, digits);
}

h.cases([
  [
    'Ctrl+C 0.5 s into N = 32767 (or 40 % into it): the end within a second, a whole start of the count',
    () =>
      h.withPage(
        kind,
        async (page) => {
          const room = await page.evaluate(async () => {
            const e = await navigator.storage.estimate();
            return e.quota - e.usage;
          });
          if (room < SIZE) h.skip('the origin has ' + (room / 1e9).toFixed(2) + ' GB of room, 1.7 GB needed');
          await toTheNote(page, 'big.txt', String(N));
          await h.press(page, 'x');
          // The write has begun when the file's size is announced. The key
          // comes 0.5 s later, or as soon as the bytes written told reach 40 %
          // of the count, so that an engine writing the whole count in about
          // 0.5 s is still stopped in the middle.
          await page.waitForFunction(() => window.gubMessages.some((m) => m.t === 'file-expected'), { polling: 10 });
          await page
            .waitForFunction(
              (size) => window.gubMessages.some((m) => m.t === 'file-progress' && m.bytes >= 0.4 * size),
              { polling: 5, timeout: 500 },
              SIZE,
            )
            .catch(() => {});
          await h.press(page, 'c', ['Control']);
          const end = await h.ended(page);
          h.equal(end, { status: 130, interrupted: true }, 'ended()');
          const t = await page.evaluate(() => ({
            key: window.gubCtrlKeyAt,
            end: window.gubMessages.find((m) => m.t === 'end').at,
          }));
          const ms = t.end - t.key;
          const size = await page.evaluate(() => gubTest.fileSize('big.txt'));
          console.log('measure: the end ' + ms.toFixed(0) + ' ms after Ctrl+C, ' + size + ' bytes written');
          // About 100 ms alone (the target is 300 ms); a second holds beside any
          // load, and is still far less than the rest of the count would take.
          h.check(ms <= 1000, 'the end came ' + ms.toFixed(0) + ' ms after the key');
          h.check(size > 0 && size < SIZE, 'big.txt has ' + size + ' bytes, not a start of ' + SIZE);
          // The start and the last bytes written are the count's.
          const head = Math.min(size, MIB),
            tail = Math.min(size, MIB);
          const got = async (at, n) =>
            Buffer.from(await page.evaluate((a, k) => gubTest.fileBytes('big.txt', a, k), at, n));
          h.check((await got(0, head)).equals(h.countRange(N, 0, head)), "the start of big.txt is not the count's");
          h.check(
            (await got(size - tail, tail)).equals(h.countRange(N, size - tail, tail)),
            "the last MiB of big.txt is not the count's",
          );
          // The page is told: the size announced, then the file as it was left.
          const files = await h.messages(page, 'file-open', 'file-expected', 'file-closed');
          h.equal(
            files.map((m) => [m.t, m.name, m.expected, m.bytes, m.complete]),
            [
              ['file-open', 'big.txt', undefined, undefined, undefined],
              ['file-expected', 'big.txt', SIZE, undefined, undefined],
              ['file-closed', 'big.txt', undefined, size, false],
            ],
            'the file messages',
          );
        },
        { init: h.watchWorker },
      ),
  ],

  [
    'Ctrl+Pause (Ctrl+Break) at the welcome ends the program as interrupted',
    () =>
      h.withPage(kind, async (page) => {
        await h.shows(page, 'welcome');
        await h.press(page, 'Pause', ['Control']);
        h.equal(await h.ended(page), { status: 130, interrupted: true }, 'ended()');
        await h.shows(page, 'welcome', 'the welcome left on the canvas');
      }),
  ],
]);
