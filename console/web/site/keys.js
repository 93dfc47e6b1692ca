// SPDX-License-Identifier: MIT
// The keyboard's side of the page: key events and the text of input methods
// and on-screen keyboards (through the hidden field `#typed`) posted to the
// program as {key, code, mods}, pastes as their text; what the browser keeps
// is left to it. While the program runs its keys are its own, Tab included,
// but for one combination that a PC keyboard never gives a DOS program
// (Ctrl+Shift with a letter reads as Ctrl with it): Ctrl+Shift+F moves to
// the panel, and Esc there comes back to the screen.

const typed = document.getElementById('typed');
const screenBox = document.getElementById('screen');
const side = document.getElementById('side');
const composing = document.getElementById('composing');

let sink = null;  // posts one key to the program: (key, code, mods)
let paster = null;  // posts a paste's text to the program
let where = null;  // the cursor's cell on the page: () => {left, top, width, height}
let running = false;

// The combination that leaves the screen for the panel.
export const TO_PANEL = 'Ctrl+Shift+F';
function toPanel(e) {
  return e.ctrlKey && e.shiftKey && !e.altKey && !e.metaKey && e.code === 'KeyF';
}

// Paste keys: the browser pastes, the field's paste event takes the text.
function pasteKey(e) {
  if (e.altKey || e.metaKey) return false;
  return (e.ctrlKey && e.code === 'KeyV') || (e.shiftKey && !e.ctrlKey && e.key === 'Insert');
}

// Ctrl+C and Ctrl+Insert copy a selection of the screen's text; with none,
// Ctrl+C is the program's.
function copyKey(e) {
  if (e.altKey || e.metaKey || !e.ctrlKey) return false;
  if (e.code !== 'KeyC' && e.key !== 'Insert') return false;
  const sel = window.getSelection();
  return sel && !sel.isCollapsed && screenBox.contains(sel.anchorNode);
}

// Keys the page leaves to the browser: the Meta (Windows, Command) key's
// combinations, full screen, zoom and the developer tools; and keys an
// input method or a dead key is working on, whose text comes through the
// hidden field.
function leaveToBrowser(e) {
  if (e.metaKey || e.key === 'F11') return true;
  if (e.isComposing || e.key === 'Process' || e.key === 'Unidentified' || e.key === 'Dead') return true;
  if (e.ctrlKey && !e.altKey && ['Equal', 'Minus', 'Digit0', 'NumpadAdd', 'NumpadSubtract'].includes(e.code))
    return true;
  if (e.ctrlKey && e.shiftKey && ['KeyI', 'KeyJ', 'KeyC'].includes(e.code)) return true;
  return pasteKey(e) || copyKey(e);
}

// The modifier bits as the Worker reads them: the table is web_keys::modifier
// in console/web/web_keys.h; this is its twin.
const MOD = { shift: 1 << 0, ctrl: 1 << 1, alt: 1 << 2, meta: 1 << 3, altgr: 1 << 4 };

function modsOf(e) {
  if (!e) return 0;
  return (e.shiftKey ? MOD.shift : 0) | (e.ctrlKey ? MOD.ctrl : 0) | (e.altKey ? MOD.alt : 0) |
    (e.metaKey ? MOD.meta : 0) | (e.getModifierState && e.getModifierState('AltGraph') ? MOD.altgr : 0);
}

export function post(key, code, e) {
  if (sink) sink(key, code, modsOf(e));
}

function onPanel(e) {
  return e.target && e.target.closest && e.target.closest('#side');
}

// Gives the screen the keyboard (on a phone, brings up the on-screen one).
export function focusScreen() {
  typed.focus({ preventScroll: true });
}

// The first control of the panel that can take the focus.
function focusPanel() {
  const c = side.querySelector('button:not([disabled]):not([hidden]), a[href], input, select, [tabindex="0"]');
  if (c) c.focus();
}

// Whether the program runs: then its keys are its own.
export function setRunning(on) {
  running = on;
  if (!on) endComposition();
}

// The hidden field on the cursor's cell, where input methods show their
// windows.
export function placeField() {
  if (!where || typed.classList.contains('menu')) return;
  const b = where();
  const key = b.left + ',' + b.top + ',' + b.width + ',' + b.height;
  if (typed.dataset.at === key) return;
  typed.dataset.at = key;
  Object.assign(typed.style, { left: b.left + 'px', top: b.top + 'px', width: b.width + 'px', height: b.height + 'px' });
}

// Text being composed, shown at the cursor until it is committed.
function showComposition(text) {
  if (!text) {
    endComposition();
    return;
  }
  const b = where ? where() : { left: 0, top: 0, height: 16 };
  composing.textContent = text;
  Object.assign(composing.style, { left: b.left + 'px', top: b.top + 'px', height: b.height + 'px',
    lineHeight: b.height + 'px', fontSize: (b.height * 0.8).toFixed(2) + 'px' });
  composing.hidden = false;
}
function endComposition() {
  composing.hidden = true;
  composing.textContent = '';
}

// Starts reading the keyboard. send(key, code, mods) takes each key,
// paste(text) each paste, cursorBox() gives the cursor's cell.
export function startKeys(send, paste, cursorBox) {
  sink = send;
  paster = paste;
  where = cursorBox;
  document.addEventListener('keydown', (e) => {
    if (onPanel(e)) {
      if (e.key === 'Escape' && running) {
        e.preventDefault();
        focusScreen();
      }
      return;
    }
    if (!running) return;
    // A modifier alone is no key of the program's; taking the focus for it
    // would lose a selection of the screen's text that Ctrl+C is to copy.
    if (['Control', 'Shift', 'Alt', 'Meta', 'AltGraph', 'OS'].includes(e.key)) return;
    if (toPanel(e)) {
      e.preventDefault();
      focusPanel();
      return;
    }
    if (pasteKey(e)) {
      if (document.activeElement !== typed) focusScreen();
      return;
    }
    if (leaveToBrowser(e)) return;
    e.preventDefault();
    if (document.activeElement !== typed) focusScreen();
    post(e.key, e.code, e);
  });
  // Alt and F10 released would open the browser's menu bar.
  document.addEventListener('keyup', (e) => {
    if (onPanel(e) || !running) return;
    if (e.key === 'Alt' || e.key === 'F10') e.preventDefault();
  });

  // A paste, from the keys, the context menu or a phone's keyboard.
  const takePaste = (e) => {
    const text = e.clipboardData ? e.clipboardData.getData('text/plain') : '';
    e.preventDefault();
    if (running && text && paster) paster(text);
  };
  typed.addEventListener('paste', takePaste);
  screenBox.addEventListener('paste', (e) => {
    if (e.target !== typed) takePaste(e);
  });

  // Text from input methods and on-screen keyboards, whose keydown the page
  // left alone: typed character by character.
  typed.addEventListener('beforeinput', (e) => {
    if (e.isComposing || e.inputType === 'insertCompositionText') return;
    e.preventDefault();
    if (e.inputType === 'insertFromPaste' || e.inputType === 'insertFromDrop') {
      const text = e.data || (e.dataTransfer && e.dataTransfer.getData('text/plain')) || '';
      if (text && paster && running) paster(text);
    } else if (e.inputType === 'insertText' || e.inputType === 'insertReplacementText') {
      for (const ch of e.data || (e.dataTransfer && e.dataTransfer.getData('text/plain')) || '') post(ch, '', null);
    } else if (e.inputType === 'insertLineBreak' || e.inputType === 'insertParagraph') {
      post('Enter', '', null);
    } else if (e.inputType === 'deleteContentBackward') {
      post('Backspace', '', null);
    }
  });
  typed.addEventListener('compositionstart', () => showComposition(''));
  typed.addEventListener('compositionupdate', (e) => showComposition(e.data));
  typed.addEventListener('compositionend', (e) => {
    endComposition();
    for (const ch of e.data || '') post(ch, '', null);
    typed.value = '';
  });
  typed.addEventListener('input', () => {
    if (typed.matches(':focus') && typed.value !== '' && composing.hidden) typed.value = '';
  });

  // A click or tap on the screen gives it the keyboard, unless it selected
  // some of its text; a right click over no selection opens the field's own
  // menu (with Paste) under the pointer.
  screenBox.addEventListener('click', () => {
    const sel = window.getSelection();
    if (!sel || sel.isCollapsed) focusScreen();
  });
  screenBox.addEventListener('mousedown', (e) => {
    if (e.button !== 2) return;
    const sel = window.getSelection();
    if (sel && !sel.isCollapsed) return;
    e.preventDefault();  // the focus stays in the field
    const r = screenBox.getBoundingClientRect();
    typed.classList.add('menu');
    typed.dataset.at = '';
    Object.assign(typed.style, { left: e.clientX - r.left - 8 + 'px', top: e.clientY - r.top - 8 + 'px', width: '16px', height: '16px' });
    focusScreen();
  });
  const back = () => {
    if (!typed.classList.contains('menu')) return;
    typed.classList.remove('menu');
    placeField();
  };
  typed.addEventListener('blur', back);
  typed.addEventListener('paste', () => setTimeout(back, 0));
  document.addEventListener('pointerdown', (e) => {
    if (e.button !== 2) back();
  }, true);

  // After a control of the panel did its work, the keys go back to the
  // running program (not to the control, where Enter would do it again).
  side.addEventListener('click', (e) => {
    if (!running || !e.target.closest('button, a')) return;
    setTimeout(focusScreen, 0);
  });
  // A download the panel starts may take the focus as it begins (Firefox).
  document.addEventListener('click', (e) => {
    if (running && e.target.closest && e.target.closest('a[download]')) setTimeout(focusScreen, 0);
  }, true);
  focusScreen();
}
