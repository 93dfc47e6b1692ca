// SPDX-License-Identifier: MIT
// Saving a count file from the page's list and deleting it: in Chromium
// through the save dialog (stubbed here with a file handle of the test's
// own, since a headless browser cannot show one), in Firefox, which has no
// save dialog, as a download.
'use strict';

const fs = require('fs');
const path = require('path');
const h = require('./harness');

const kind = h.browserKind();

async function countFive(page) {
  await h.pastWelcome(page);
  await h.run(page, 'five.txt', '5', 15, 1);
  h.equal(await h.ended(page), { status: 0, interrupted: false }, 'ended()');
  await page.evaluate(() => gubTest.listed());
}

async function rowButton(page, name, label) {
  const handle = await page.evaluateHandle(
    (n, l) => {
      for (const tr of document.querySelectorAll('#files tr'))
        if (tr.cells[0].textContent === n) return [...tr.querySelectorAll('button')].find((b) => b.textContent === l);
      return null;
    },
    name,
    label,
  );
  const el = handle.asElement();
  h.check(el, 'no ' + label + ' control for ' + name);
  return el;
}

async function deleteChecked(page) {
  await (await rowButton(page, 'five.txt', 'Delete')).click();
  await page.waitForFunction(
    () => ![...document.querySelectorAll('#files tr')].some((r) => r.cells[0].textContent === 'five.txt'),
    { polling: 50, timeout: h.DEADLINE },
  );
  const gone = await page.evaluate(async () => {
    try {
      await (await navigator.storage.getDirectory()).getFileHandle('five.txt');
      return false;
    } catch (e) {
      return e.name === 'NotFoundError';
    }
  });
  h.check(gone, 'five.txt is still in the origin-private file system after Delete');
}

const list = [];
if (kind === 'chromium') {
  list.push([
    'Save through the save dialog writes the count where the user picked; Delete removes it',
    async () => {
      await h.withPage(kind, async (page) => {
        await page.evaluate(() => {
          // The dialog's answer: a file of the test's own, in a folder of its own.
          window.showSaveFilePicker = async (opts) => {
            window.__picked = opts.suggestedName;
            const root = await navigator.storage.getDirectory();
            const dir = await root.getDirectoryHandle('saved', { create: true });
            return dir.getFileHandle('copy.txt', { create: true });
          };
        });
        await countFive(page);
        await (await rowButton(page, 'five.txt', 'Save')).click();
        await page.waitForFunction(() => /saved/.test(document.getElementById('files-note').textContent), {
          polling: 50,
          timeout: h.DEADLINE,
        });
        h.equal(await page.evaluate(() => window.__picked), 'five.txt', 'the name offered');
        const saved = Buffer.from(
          await page.evaluate(async () => {
            const dir = await (await navigator.storage.getDirectory()).getDirectoryHandle('saved');
            const f = await (await dir.getFileHandle('copy.txt')).getFile();
            return Array.from(new Uint8Array(await f.arrayBuffer()));
          }),
        );
        h.check(saved.equals(h.countBytes(5)), 'the saved file is not the count for 5');
        await deleteChecked(page);
      });
    },
  ]);
} else {
  list.push([
    'Save as a download writes the count into the downloads; Delete removes it',
    async () => {
      await h.withDownloads((downloads) =>
        h.withPage(
          kind,
          async (page) => {
            h.check(!(await page.evaluate(() => 'showSaveFilePicker' in window)), 'Firefox has a save dialog now');
            await countFive(page);
            await (await rowButton(page, 'five.txt', 'Save')).click();
            const file = path.join(downloads, 'five.txt');
            const until = Date.now() + h.DEADLINE;
            while (!(fs.existsSync(file) && fs.statSync(file).size === 105) && Date.now() < until) await h.sleep(100);
            h.check(fs.existsSync(file), 'no download in ' + downloads + ': ' + fs.readdirSync(downloads).join(', '));
            h.check(fs.readFileSync(file).equals(h.countBytes(5)), 'the downloaded file is not the count for 5');
            await deleteChecked(page);
          },
          { downloads },
        ),
      );
    },
  ]);
}
h.cases(list);
