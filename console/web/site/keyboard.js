// SPDX-License-Identifier: MIT
// The keyboard's events on the page, as the key policy (keys.js) decides:
// the program's keys posted to it as {key, code, mods}, the focus moved
// between the screen and the panel, the rest left to the browser.
import { keydownAction, keyupKept, modsOf } from './keys.js';

// doc: the document; side: the panel; focus: Focus; send(key, code, mods):
// posts a key; running(): whether the program runs.
export function startKeyboard({ doc, side, focus, send, running }) {
  const onPanel = (e) => e.target?.nodeType === 1 && side.contains(e.target);
  doc.addEventListener('keydown', (e) => {
    const action = keydownAction(e, {
      onPanel: onPanel(e),
      running: running(),
      selected: e.ctrlKey && focus.screenSelected(),
    });
    if (action === 'screen') {
      e.preventDefault();
      focus.toScreen();
    } else if (action === 'panel') {
      e.preventDefault();
      focus.toPanel();
    } else if (action === 'paste') {
      // The browser pastes into the field, whose paste event takes it.
      if (!focus.onScreen()) focus.toScreen();
    } else if (action === 'program') {
      e.preventDefault();
      if (!focus.onScreen()) focus.toScreen();
      send(e.key, e.code, modsOf(e));
    }
  });
  doc.addEventListener('keyup', (e) => {
    if (keyupKept(e, { onPanel: onPanel(e), running: running() })) e.preventDefault();
  });
}
