// SPDX-License-Identifier: MIT
// The keyboard's side of the page: key events and the text of input methods
// and on-screen keyboards (through the hidden field over the screen) posted
// to the program as {key, code, mods}; what the browser keeps is left to it.

const typed = document.getElementById('typed');
const canvas = document.getElementById('vga');

let sink = null;  // posts one event to the program: (key, code, mods)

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
  return false;
}

// The modifier bits of an event as the Worker reads them.
function modsOf(e) {
  if (!e) return 0;
  return (e.shiftKey ? 1 : 0) | (e.ctrlKey ? 2 : 0) | (e.altKey ? 4 : 0) | (e.metaKey ? 8 : 0) |
    (e.getModifierState && e.getModifierState('AltGraph') ? 16 : 0);
}

export function post(key, code, e) {
  if (sink) sink(key, code, modsOf(e));
}

function onPanel(e) {
  return e.target && e.target.closest && e.target.closest('#side');
}

// Gives the screen the keyboard (on a phone, brings up the on-screen one).
export function focusScreen() {
  typed.focus();
}

// Starts reading the keyboard; send(key, code, mods) takes each event.
export function startKeys(send) {
  sink = send;
  document.addEventListener('keydown', (e) => {
    if (onPanel(e) || leaveToBrowser(e)) return;
    e.preventDefault();
    if (document.activeElement !== typed) typed.focus();
    post(e.key, e.code, e);
  });
  // Alt and F10 released would open the browser's menu bar.
  document.addEventListener('keyup', (e) => {
    if (onPanel(e)) return;
    if (e.key === 'Alt' || e.key === 'F10') e.preventDefault();
  });

  // Text from input methods and on-screen keyboards, whose keydown the page
  // left alone: typed character by character.
  typed.addEventListener('beforeinput', (e) => {
    if (e.isComposing || e.inputType === 'insertCompositionText') return;
    e.preventDefault();
    if (e.inputType === 'insertText' || e.inputType === 'insertReplacementText' ||
        e.inputType === 'insertFromPaste') {
      for (const ch of e.data || (e.dataTransfer && e.dataTransfer.getData('text/plain')) || '') post(ch, '', null);
    } else if (e.inputType === 'insertLineBreak' || e.inputType === 'insertParagraph') {
      post('Enter', '', null);
    } else if (e.inputType === 'deleteContentBackward') {
      post('Backspace', '', null);
    }
  });
  typed.addEventListener('compositionend', (e) => {
    for (const ch of e.data || '') post(ch, '', null);
    typed.value = '';
  });
  typed.addEventListener('input', () => {
    if (!typed.matches(':focus') || typed.value === '') return;
    typed.value = '';
  });
  // A tap or click on the screen gives it the keyboard.
  canvas.parentNode.addEventListener('pointerdown', () => typed.focus());
  typed.focus();
}
