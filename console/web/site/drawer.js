// SPDX-License-Identifier: MIT
// The drawer of a small window: its button opens and closes the panel over
// the screen, and shows only when the layout puts the panel in the drawer
// (out of the focus order else).

export class Drawer {
  // side: the panel; toggle: the drawer's button.
  constructor(side, toggle) {
    this.side = side;
    this.toggle = toggle;
    toggle.addEventListener('click', () => {
      const open = !side.classList.contains('open');
      side.classList.toggle('open', open);
      toggle.setAttribute('aria-expanded', String(open));
      toggle.textContent = open ? 'Close files' : 'Files';
    });
  }

  // The layout's mode (layout.js's plan): the button with the drawer only.
  setMode(mode) {
    this.toggle.hidden = mode !== 'drawer';
  }
}
