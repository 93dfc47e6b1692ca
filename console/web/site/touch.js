// SPDX-License-Identifier: MIT
// The row of keys under the screen on a touch device: what a phone's
// keyboard lacks (Esc, Tab, the arrows, Enter, Backspace, Ctrl+C), posted
// to the program as the keys would be. A press keeps the keyboard's focus
// where it is (in the field over the screen), so the phone's keyboard
// stays. With an on-screen keyboard up, the row sits just above it.
import { modsOf } from './keys.js';

// [label, name for assistive technology, key, code, modifiers]
const KEYS = [
  ['Esc', 'Escape', 'Escape', 'Escape', null],
  ['Tab', 'Tab', 'Tab', 'Tab', null],
  ['\u2190', 'Left arrow', 'ArrowLeft', 'ArrowLeft', null],
  ['\u2191', 'Up arrow', 'ArrowUp', 'ArrowUp', null],
  ['\u2193', 'Down arrow', 'ArrowDown', 'ArrowDown', null],
  ['\u2192', 'Right arrow', 'ArrowRight', 'ArrowRight', null],
  ['\u21b5', 'Enter', 'Enter', 'Enter', null],
  ['\u232b', 'Backspace', 'Backspace', 'Backspace', null],
  ['Ctrl+C', 'Control C', 'c', 'KeyC', { ctrlKey: true }],
];

export class TouchKeys {
  // row: the toolbar the keys go in; send(key, code, mods): posts a key.
  constructor(row, send) {
    this.row = row;
    for (const [label, name, key, code, mods] of KEYS) {
      const b = row.ownerDocument.createElement('button');
      b.type = 'button';
      b.textContent = label;
      b.setAttribute('aria-label', name);
      // Out of the Tab order: a keyboard has these keys itself.
      b.tabIndex = -1;
      b.addEventListener('pointerdown', (e) => e.preventDefault());
      b.addEventListener('click', (e) => {
        e.preventDefault();
        send(key, code, modsOf(mods));
      });
      row.append(b);
    }
  }

  // The row just above an on-screen keyboard whose top is at `top` (CSS
  // pixels in the window), or in its place under the screen (null).
  placeAbove(top) {
    this.row.classList.toggle('over-keyboard', top !== null);
    this.row.style.top = top !== null ? top + 'px' : '';
  }
}
