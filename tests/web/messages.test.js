// SPDX-License-Identifier: MIT
// What the program's Worker tells the page of its count files, from which
// the page keeps its list: a file opened, its size announced, the file as it
// was left (complete or not), and why an open or a write failed.
'use strict';

const h = require('./harness');

const kind = h.browserKind();

// The messages of the files, as [kind, name, the fields that matter].
async function files(page) {
  const got = await h.messages(page, 'file-open', 'file-expected', 'file-closed', 'file-error');
  return got.map((m) =>
    m.t === 'file-expected'
      ? [m.t, m.name, m.expected]
      : m.t === 'file-closed'
        ? [m.t, m.name, m.bytes, m.complete]
        : m.t === 'file-error'
          ? [m.t, m.name, m.op, typeof m.error === 'string' && m.error.length > 0]
          : [m.t, m.name],
  );
}

const list = [
  [
    'a whole count: opened, its size announced, closed complete',
    () =>
      h.withPage(
        kind,
        async (page) => {
          await h.pastWelcome(page);
          await h.run(page, 'five.txt', '5', 15, 1);
          h.equal(await h.ended(page), { status: 0, interrupted: false }, 'ended()');
          const size = h.countBytes(5).length;
          h.equal(
            await files(page),
            [
              ['file-open', 'five.txt'],
              ['file-expected', 'five.txt', size],
              ['file-closed', 'five.txt', size, true],
            ],
            'the file messages',
          );
          h.equal(await page.evaluate(() => gubTest.fileSize('five.txt')), size, 'the size of five.txt');
        },
        { init: h.watchWorker },
      ),
  ],

  [
    'a name no file can have: the open error, with its reason',
    () =>
      h.withPage(
        kind,
        async (page) => {
          await h.pastWelcome(page);
          await h.shows(page, 'name:');
          await h.type(page, 'a/b');
          await h.press(page, 'Enter');
          await h.shows(page, 'create_error:a/b', 'the create error');
          await h.press(page, 'x');
          h.equal(await h.ended(page), { status: 1, interrupted: false }, 'ended()');
          h.equal(await files(page), [['file-error', 'a/b', 'open', true]], 'the file messages');
        },
        { init: h.watchWorker },
      ),
  ],
];

// Too little room for the file: the write error, the file left incomplete.
// The origin's quota is set through Chromium's DevTools protocol.
if (kind === 'chromium')
  list.push([
    'too little room: the write error with its reason, the file incomplete',
    () =>
      h.withPage(
        kind,
        async (page, { site }) => {
          await h.toTheWriteError(page, site);
          await h.press(page, 'x');
          h.equal(await h.ended(page), { status: 1, interrupted: false }, 'ended()');
          const got = await files(page);
          const size = await page.evaluate(() => gubTest.fileSize('full.txt'));
          h.equal(
            got,
            [
              ['file-open', 'full.txt'],
              ['file-expected', 'full.txt', h.countBytes(100).length],
              ['file-error', 'full.txt', 'write', true],
              ['file-closed', 'full.txt', size, false],
            ],
            'the file messages',
          );
        },
        { init: h.watchWorker },
      ),
  ]);

h.cases(list);
