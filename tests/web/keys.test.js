// SPDX-License-Identifier: MIT
// Keys as the browser gives them on a Russian layout and from an input
// method, through Chromium's own input events (DevTools protocol): the
// letters reach the name field and the file name, Ctrl goes by the physical
// key.
'use strict';

const h = require('./harness');

const kind = h.browserKind();
if (kind !== 'chromium') h.skip("the DevTools protocol input events are Chromium's");

// A key of a Russian layout: what it types and where it is.
async function ruKey(cdp, key, code, vk, mods = 0) {
  const base = { key, code, windowsVirtualKeyCode: vk, modifiers: mods };
  const text = mods & 2 ? {} : { text: key, unmodifiedText: key };
  await cdp.send('Input.dispatchKeyEvent', Object.assign({ type: 'keyDown' }, base, text));
  await cdp.send('Input.dispatchKeyEvent', Object.assign({ type: 'keyUp' }, base));
}

h.cases([
  [
    'a Russian layout and an input method type into the name; Ctrl+С is Ctrl+C',
    () =>
      h.withPage(kind, async (page) => {
        const cdp = await page.createCDPSession();
        await h.pastWelcome(page);
        await h.shows(page, 'name:');
        await ruKey(cdp, 'й', 'KeyQ', 81);
        await ruKey(cdp, 'Ц', 'KeyW', 87, 8);
        await ruKey(cdp, 'ё', 'Backquote', 192);
        await h.shows(page, 'name:йЦё', 'the letters of the Russian layout');
        // An input method's composition, then its text committed.
        await cdp.send('Input.imeSetComposition', { text: 'ж', selectionStart: 1, selectionEnd: 1 });
        await cdp.send('Input.insertText', { text: 'ж' });
        await h.shows(page, 'name:йЦёж', 'the letter from the input method');
        await h.type(page, '.txt');
        await h.press(page, 'Enter');
        await h.shows(page, 'banner:');
        const names = await page.evaluate(async () => {
          const out = [];
          for await (const k of (await navigator.storage.getDirectory()).keys()) out.push(k);
          return out;
        });
        h.equal(names, ['йЦёж.txt'], 'the files');
        await h.type(page, '1');
        await h.press(page, 'Enter');
        await h.shows(page, 'note:1');
        await h.press(page, 'x');
        await h.shows(page, 'menu:1,1,0');
        // Ctrl with the key that types с on this layout: Ctrl+C, by the key.
        await ruKey(cdp, 'с', 'KeyC', 67, 2);
        const end = await h.ended(page);
        h.check(end.interrupted === true, 'ended() ' + JSON.stringify(end));
      }),
  ],
]);
