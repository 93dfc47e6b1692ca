// SPDX-License-Identifier: MIT
// The drawer of a small window: its button opens and closes the panel over
// the screen, and shows only when the layout puts the panel in the drawer
// (out of the focus order else). Opened, the focus goes into it; Esc in it
// closes it (the keyboard then gives the screen the keys).

export class Drawer {
  // side: the panel; toggle: the drawer's button; first: the drawer's
  // first control.
  constructor(side, toggle, first) {
    this.side = side;
    this.toggle = toggle;
    toggle.addEventListener('click', () => {
      const open = !side.classList.contains('open');
      this.setOpen(open);
      if (open) first.focus();
    });
    side.addEventListener(
      'keydown',
      (e) => {
        if (e.key !== 'Escape' || !side.classList.contains('open')) return;
        this.setOpen(false);
        // Not left on a control now hidden (the keyboard then gives the
        // running program's screen the keys).
        toggle.focus();
      },
      true,
    );
  }

  setOpen(open) {
    this.side.classList.toggle('open', open);
    this.toggle.setAttribute('aria-expanded', String(open));
    this.toggle.textContent = open ? 'Close files' : 'Files';
  }

  // The layout's mode (layout.js's plan): the button with the drawer only.
  setMode(mode) {
    this.toggle.hidden = mode !== 'drawer';
  }
}
