// SPDX-License-Identifier: MIT
// The page's key policy (console/web/site/keys.js) in node, without a
// browser: which keys are the program's, the browser's, or move between the
// screen and the panel, over tables of key events; the modifier bits
// posted with each key held to web_keys::modifier in console/web/web_keys.h.
// Exits 0 when every check passed, 1 on a failure.
'use strict';

const fs = require('fs');
const path = require('path');

const ROOT = path.resolve(__dirname, '..', '..');
const { check, run } = require('./node_check');

// A key event: key and code, then the modifiers held ('ctrl shift', ...).
function ev(key, code, mods = '', extra = {}) {
  const held = new Set(mods.split(' ').filter((m) => m));
  return {
    key,
    code,
    ctrlKey: held.has('ctrl'),
    shiftKey: held.has('shift'),
    altKey: held.has('alt'),
    metaKey: held.has('meta'),
    getModifierState: (m) => m === 'AltGraph' && held.has('altgr'),
    ...extra,
  };
}

async function main() {
  const keys = await import(path.join(ROOT, 'console', 'web', 'site', 'keys.js'));
  const { MOD, toPanel, pasteKey, copyKey, leaveToBrowser, modsOf, keydownAction, keyupKept } = keys;

  // The bits against the header: each of its mod_ names with the same
  // value here, and nothing here that it lacks.
  {
    const header = fs.readFileSync(path.join(ROOT, 'console', 'web', 'web_keys.h'), 'utf8');
    const body = /enum modifier : int \{([^}]*)\}/.exec(header);
    check(body, 'web_keys.h: no enum modifier found');
    const bits = {};
    for (const m of (body ? body[1] : '').matchAll(/mod_(\w+)\s*=\s*1\s*<<\s*(\d+)/g)) bits[m[1]] = 1 << Number(m[2]);
    check(Object.keys(bits).length > 0, 'web_keys.h: no mod_ bits read');
    for (const [name, v] of Object.entries(bits))
      check(MOD[name] === v, 'MOD.' + name + ' is ' + MOD[name] + ', web_keys.h says ' + v);
    for (const name of Object.keys(MOD)) check(name in bits, 'MOD.' + name + ' is not in web_keys.h');
  }

  // modsOf: each modifier alone and all at once; no event, no bits.
  for (const [mods, want] of [
    ['', 0],
    ['shift', 1],
    ['ctrl', 2],
    ['alt', 4],
    ['meta', 8],
    ['altgr', 16],
    ['shift ctrl alt meta altgr', 31],
  ])
    check(modsOf(ev('a', 'KeyA', mods)) === want, 'modsOf(' + (mods || 'none') + ') should be ' + want);
  check(modsOf(null) === 0, 'modsOf(null) should be 0');
  check(modsOf({ ctrlKey: true }) === 2, 'modsOf({ctrlKey}) (a touch key) should be 2');

  // The single decisions: [what, decision, event, selected, expected].
  const cases = [
    ['Ctrl+Shift+F', toPanel, ev('F', 'KeyF', 'ctrl shift'), false, true],
    ['Ctrl+Shift+F on another layout', toPanel, ev('А', 'KeyF', 'ctrl shift'), false, true],
    ['Ctrl+F', toPanel, ev('f', 'KeyF', 'ctrl'), false, false],
    ['Ctrl+Alt+Shift+F', toPanel, ev('F', 'KeyF', 'ctrl alt shift'), false, false],
    ['Ctrl+Shift+Meta+F', toPanel, ev('F', 'KeyF', 'ctrl shift meta'), false, false],
    ['Ctrl+Shift+G', toPanel, ev('G', 'KeyG', 'ctrl shift'), false, false],
    ['Ctrl+V', pasteKey, ev('v', 'KeyV', 'ctrl'), false, true],
    ['Ctrl+V on another layout', pasteKey, ev('м', 'KeyV', 'ctrl'), false, true],
    ['Shift+Insert', pasteKey, ev('Insert', 'Insert', 'shift'), false, true],
    ['Ctrl+Shift+Insert', pasteKey, ev('Insert', 'Insert', 'ctrl shift'), false, false],
    ['Alt+Ctrl+V', pasteKey, ev('v', 'KeyV', 'ctrl alt'), false, false],
    ['Meta+V', pasteKey, ev('v', 'KeyV', 'meta'), false, false],
    ['V', pasteKey, ev('v', 'KeyV'), false, false],
    ['Ctrl+C over a selection', copyKey, ev('c', 'KeyC', 'ctrl'), true, true],
    ['Ctrl+C with none', copyKey, ev('c', 'KeyC', 'ctrl'), false, false],
    ['Ctrl+Insert over a selection', copyKey, ev('Insert', 'Insert', 'ctrl'), true, true],
    ['Ctrl+Alt+C over a selection', copyKey, ev('c', 'KeyC', 'ctrl alt'), true, false],
    ['C over a selection', copyKey, ev('c', 'KeyC'), true, false],
    ['Ctrl+X over a selection', copyKey, ev('x', 'KeyX', 'ctrl'), true, false],
    ['Meta+A', leaveToBrowser, ev('a', 'KeyA', 'meta'), false, true],
    ['F11', leaveToBrowser, ev('F11', 'F11'), false, true],
    ['a key being composed', leaveToBrowser, ev('a', 'KeyA', '', { isComposing: true }), false, true],
    ['Process', leaveToBrowser, ev('Process', 'KeyA'), false, true],
    ['Unidentified', leaveToBrowser, ev('Unidentified', ''), false, true],
    ['a dead key', leaveToBrowser, ev('Dead', 'BracketLeft'), false, true],
    ['Ctrl+=', leaveToBrowser, ev('=', 'Equal', 'ctrl'), false, true],
    ['Ctrl+-', leaveToBrowser, ev('-', 'Minus', 'ctrl'), false, true],
    ['Ctrl+0', leaveToBrowser, ev('0', 'Digit0', 'ctrl'), false, true],
    ['Ctrl+numpad +', leaveToBrowser, ev('+', 'NumpadAdd', 'ctrl'), false, true],
    ['Ctrl+numpad -', leaveToBrowser, ev('-', 'NumpadSubtract', 'ctrl'), false, true],
    ['Ctrl+Alt+0', leaveToBrowser, ev('0', 'Digit0', 'ctrl alt'), false, false],
    ['Ctrl+Shift+I', leaveToBrowser, ev('I', 'KeyI', 'ctrl shift'), false, true],
    ['Ctrl+Shift+J', leaveToBrowser, ev('J', 'KeyJ', 'ctrl shift'), false, true],
    ['Ctrl+Shift+C', leaveToBrowser, ev('C', 'KeyC', 'ctrl shift'), false, true],
    ['Ctrl+I', leaveToBrowser, ev('i', 'KeyI', 'ctrl'), false, false],
    ['Ctrl+V', leaveToBrowser, ev('v', 'KeyV', 'ctrl'), false, true],
    ['Ctrl+C over a selection', leaveToBrowser, ev('c', 'KeyC', 'ctrl'), true, true],
    ['Ctrl+C with none', leaveToBrowser, ev('c', 'KeyC', 'ctrl'), false, false],
    ['Tab', leaveToBrowser, ev('Tab', 'Tab'), false, false],
    ['F10', leaveToBrowser, ev('F10', 'F10'), false, false],
    ['Alt+X', leaveToBrowser, ev('x', 'KeyX', 'alt'), false, false],
    ['AltGr+Q', leaveToBrowser, ev('@', 'KeyQ', 'ctrl alt altgr'), false, false],
  ];
  for (const [what, fn, e, selected, want] of cases)
    check(fn(e, selected) === want, fn.name + '(' + what + (selected ? ', selected' : '') + ') should be ' + want);

  // What a key pressed does: [what, event, where ({onPanel, running,
  // selected}), expected].
  const run = { onPanel: false, running: true, selected: false };
  const actions = [
    ['a letter', ev('a', 'KeyA'), run, 'program'],
    ['Tab', ev('Tab', 'Tab'), run, 'program'],
    ['Esc on the screen', ev('Escape', 'Escape'), run, 'program'],
    ['Ctrl+C with no selection', ev('c', 'KeyC', 'ctrl'), run, 'program'],
    ['Ctrl+C over a selection', ev('c', 'KeyC', 'ctrl'), { ...run, selected: true }, null],
    ['a letter, the program ended', ev('a', 'KeyA'), { ...run, running: false }, null],
    ['Control alone', ev('Control', 'ControlLeft', 'ctrl'), run, null],
    ['Shift alone', ev('Shift', 'ShiftLeft', 'shift'), run, null],
    ['Alt alone', ev('Alt', 'AltLeft', 'alt'), run, null],
    ['Meta alone', ev('Meta', 'MetaLeft', 'meta'), run, null],
    ['AltGraph alone', ev('AltGraph', 'AltRight'), run, null],
    ['OS alone', ev('OS', 'OSLeft'), run, null],
    ['Ctrl+Shift+F', ev('F', 'KeyF', 'ctrl shift'), run, 'panel'],
    ['Ctrl+Shift+F, the program ended', ev('F', 'KeyF', 'ctrl shift'), { ...run, running: false }, null],
    ['Ctrl+V', ev('v', 'KeyV', 'ctrl'), run, 'paste'],
    ['Shift+Insert', ev('Insert', 'Insert', 'shift'), run, 'paste'],
    ['F11', ev('F11', 'F11'), run, null],
    ['Ctrl+=', ev('=', 'Equal', 'ctrl'), run, null],
    ['Esc on the panel', ev('Escape', 'Escape'), { ...run, onPanel: true }, 'screen'],
    ['Esc on the panel, the program ended', ev('Escape', 'Escape'), { onPanel: true, running: false }, null],
    ['a letter on the panel', ev('a', 'KeyA'), { ...run, onPanel: true }, null],
    ['Ctrl+Shift+F on the panel', ev('F', 'KeyF', 'ctrl shift'), { ...run, onPanel: true }, null],
  ];
  for (const [what, e, where, want] of actions) {
    const got = keydownAction(e, where);
    check(got === want, 'keydownAction(' + what + ') is ' + got + ', should be ' + want);
  }

  // A key released kept from the browser: Alt and F10 would open its menu.
  for (const [what, e, where, want] of [
    ['Alt', ev('Alt', 'AltLeft'), run, true],
    ['F10', ev('F10', 'F10'), run, true],
    ['a letter', ev('a', 'KeyA'), run, false],
    ['Alt, the program ended', ev('Alt', 'AltLeft'), { ...run, running: false }, false],
    ['F10 on the panel', ev('F10', 'F10'), { ...run, onPanel: true }, false],
  ])
    check(keyupKept(e, where) === want, 'keyupKept(' + what + ') should be ' + want);
}

run(main);
