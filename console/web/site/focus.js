// SPDX-License-Identifier: MIT
// Where the keyboard is: the screen (its hidden field, which on a phone
// brings up the on-screen keyboard) or the panel. A click or tap on the
// screen gives it the keyboard, unless it selected some of its text; after
// a control of the panel did its work, the keys go back to the running
// program (not to the control, where Enter would do it again), unless its
// work is in the panel (data-stays: the drawer's button). The field is a
// Tab stop only while the program runs; when the window gets the focus
// back, the field that had it is focused anew, so that a screen reader that
// lost its place (and its focus mode) on the way finds it again.

const CONTROLS = 'button:not([disabled]):not([hidden]), a[href], input, select, [tabindex="0"]';

export class Focus {
  // field: the hidden field over the screen; screen: the screen's box;
  // side: the panel; running(): whether the program runs.
  constructor({ field, screen, side, running }) {
    Object.assign(this, { field, screen, side, running });
    this.doc = field.ownerDocument;
  }

  // The program started or ended: the field a Tab stop while it runs.
  programChanged() {
    this.field.tabIndex = this.running() ? 0 : -1;
  }

  // Gives the screen the keyboard.
  toScreen() {
    this.field.focus({ preventScroll: true });
  }

  // Whether the screen has it.
  onScreen() {
    return this.doc.activeElement === this.field;
  }

  // The first control of the panel that can take the focus.
  toPanel() {
    this.side.querySelector(CONTROLS)?.focus();
  }

  // Whether some of the screen's text is selected (a click then keeps it).
  screenSelected() {
    const sel = this.doc.getSelection();
    return !!sel && !sel.isCollapsed && this.screen.contains(sel.anchorNode);
  }

  start() {
    const later = () => this.doc.defaultView.setTimeout(() => this.toScreen(), 0);
    this.screen.addEventListener('click', () => {
      const sel = this.doc.getSelection();
      if (!sel || sel.isCollapsed) this.toScreen();
    });
    this.side.addEventListener('click', (e) => {
      if (!this.running() || !e.target.closest('button, a') || e.target.closest('[data-stays]')) return;
      later();
    });
    const win = this.doc.defaultView;
    win.addEventListener('focus', (e) => {
      if (e.target !== win || !this.onScreen()) return;
      this.field.blur();
      win.setTimeout(() => this.toScreen(), 0);
    });
    // A download the panel starts may take the focus as it begins (Firefox).
    this.doc.addEventListener(
      'click',
      (e) => {
        if (this.running() && e.target.closest?.('a[download]')) later();
      },
      true,
    );
    this.toScreen();
  }
}
