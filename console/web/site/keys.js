// SPDX-License-Identifier: MIT
// The key policy: which keys are the program's, which the browser's, and
// which move between the screen and the panel; the modifier bits posted
// with each key. While the program runs its keys are its own, Tab
// included, but for one combination that a PC keyboard never gives a DOS
// program (Ctrl+Shift with a letter reads as Ctrl with it): Ctrl+Shift+F
// moves to the panel, and Esc there comes back to the screen. Decisions
// only, on the event's fields: no DOM, so that tests run them anywhere.

// The modifier bits as the Worker reads them: web_keys::modifier in
// console/web/web_keys.h (tests/web/keys_policy.test.js holds them to it).
export const MOD = Object.freeze({ shift: 1 << 0, ctrl: 1 << 1, alt: 1 << 2, meta: 1 << 3, altgr: 1 << 4 });

// The combination that leaves the screen for the panel.
export const TO_PANEL = 'Ctrl+Shift+F';
export function toPanel(e) {
  return e.ctrlKey && e.shiftKey && !e.altKey && !e.metaKey && e.code === 'KeyF';
}

// Paste keys: the browser pastes, the field's paste event takes the text.
export function pasteKey(e) {
  if (e.altKey || e.metaKey) return false;
  return (e.ctrlKey && e.code === 'KeyV') || (e.shiftKey && !e.ctrlKey && e.key === 'Insert');
}

// Ctrl+C and Ctrl+Insert copy a selection of the screen's text (selected:
// whether there is one); with none, Ctrl+C is the program's.
export function copyKey(e, selected) {
  if (e.altKey || e.metaKey || !e.ctrlKey) return false;
  if (e.code !== 'KeyC' && e.key !== 'Insert') return false;
  return !!selected;
}

// Keys the page leaves to the browser: the Meta (Windows, Command) key's
// combinations, full screen, zoom and the developer tools; and keys an
// input method or a dead key is working on, whose text comes through the
// hidden field.
const ZOOM = ['Equal', 'Minus', 'Digit0', 'NumpadAdd', 'NumpadSubtract'];
const DEVTOOLS = ['KeyI', 'KeyJ', 'KeyC'];
export function leaveToBrowser(e, selected) {
  if (e.metaKey || e.key === 'F11') return true;
  if (e.isComposing || e.key === 'Process' || e.key === 'Unidentified' || e.key === 'Dead') return true;
  if (e.ctrlKey && !e.altKey && ZOOM.includes(e.code)) return true;
  if (e.ctrlKey && e.shiftKey && DEVTOOLS.includes(e.code)) return true;
  return pasteKey(e) || copyKey(e, selected);
}

// A modifier alone is no key of the program's.
const MODIFIERS = ['Control', 'Shift', 'Alt', 'Meta', 'AltGraph', 'OS'];
export function modifierAlone(e) {
  return MODIFIERS.includes(e.key);
}

// The modifier bits of an event (or of {ctrlKey: ...} alike; none for null).
export function modsOf(e) {
  if (!e) return 0;
  return (
    (e.shiftKey ? MOD.shift : 0) |
    (e.ctrlKey ? MOD.ctrl : 0) |
    (e.altKey ? MOD.alt : 0) |
    (e.metaKey ? MOD.meta : 0) |
    (e.getModifierState?.('AltGraph') ? MOD.altgr : 0)
  );
}

// What a key pressed does, given where it was pressed (onPanel), whether
// the program runs and whether some of the screen's text is selected:
// 'screen' (the keyboard back to the screen), 'panel' (to the panel),
// 'paste' (the browser pastes into the screen's field), 'program' (the key
// posted to the program), or null (left to the browser).
export function keydownAction(e, { onPanel, running, selected }) {
  if (onPanel) return e.key === 'Escape' && running ? 'screen' : null;
  // Taking the focus for a modifier alone would lose a selection of the
  // screen's text that Ctrl+C is to copy.
  if (!running || modifierAlone(e)) return null;
  if (toPanel(e)) return 'panel';
  if (pasteKey(e)) return 'paste';
  if (leaveToBrowser(e, selected)) return null;
  return 'program';
}

// Whether a key released is kept from the browser: Alt and F10 would open
// its menu bar.
export function keyupKept(e, { onPanel, running }) {
  return !onPanel && running && (e.key === 'Alt' || e.key === 'F10');
}
