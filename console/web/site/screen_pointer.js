// SPDX-License-Identifier: MIT
// The mouse and a finger on the screen, to the program as its mouse: a
// button's press and release on their cells (the release counts off the
// canvas too, as a cancel: it is heard on the whole window, the pointer not
// captured, for a capture would stop a drag selecting the screen's text);
// a touch, on its way up, as a click where it went down when it was a tap,
// nothing otherwise; the wheel while the pointer is over the menu (the
// page does not scroll then). Shift with any of them is the browser's own (selection, paste),
// sent nothing. The phone's keyboard comes up by a tap only at the
// prompts: elsewhere the field over the screen asks for none.
import { cellAt, buttonName, isTap, WheelSteps, menuShown, onMenu } from './pointer.js';
import { mouseKey } from './protocol.js';
import { modsOf } from './keys.js';

export class ScreenPointer {
  // screen: the screen's box, whose pointer events are taken; canvas: the
  // cells' place; field: the hidden field over the screen; post(message):
  // posts a message to the running program; clock: {now} in ms.
  constructor({ screen, canvas, field, post, clock }) {
    Object.assign(this, { screen, canvas, field, post, clock });
    this.down = null; // the press or touch under way: {id, button, touch, clientX, clientY, t, cell}
    this.wheel = new WheelSteps();
    this.menu = false;
    this.field.inputMode = 'none';
  }

  // The program's latest page and cursor: whether the menu is shown, and
  // whether a prompt waits for typing (the cursor shows only there).
  show(page, cursor) {
    this.menu = menuShown(page);
    const mode = cursor.visible ? 'text' : 'none';
    if (this.field.inputMode !== mode) this.field.inputMode = mode;
  }

  // A click on a cell: a press and a release of the left button there.
  clickCell(x, y) {
    this.send('press', 'left', x, y, 0);
    this.send('release', 'left', x, y, 0);
  }

  // An item of the menu chosen at a cell of it: the first click moves the
  // bar there, the second picks it.
  choose(x, y) {
    this.clickCell(x, y);
    this.clickCell(x, y);
  }

  send(kind, button, x, y, mods) {
    this.post(mouseKey(kind, button, x, y, mods));
  }

  cell(e) {
    return cellAt(this.canvas.getBoundingClientRect(), e.clientX, e.clientY);
  }

  start() {
    const s = this.screen;
    s.addEventListener('pointerdown', (e) => {
      // A press under way whose release never came (a context menu took
      // it, or the window lost the pointer) ends as a cancel; a second
      // finger ends the first one's tap.
      const lost = this.down;
      this.down = null;
      if (lost && !lost.touch) this.send('release', lost.button, -1, -1, 0);
      if (e.shiftKey) return;
      const button = buttonName(e.button);
      const cell = this.cell(e);
      if (!button || !cell) return;
      const touch = e.pointerType === 'touch';
      this.down = { id: e.pointerId, button, touch, clientX: e.clientX, clientY: e.clientY, t: this.clock.now(), cell };
      if (touch) return; // told on its way up, if it was a tap
      this.send('press', button, cell.x, cell.y, modsOf(e));
    });
    const win = s.ownerDocument.defaultView;
    win.addEventListener('pointerup', (e) => {
      const d = this.down;
      if (!d || d.id !== e.pointerId) return;
      this.down = null;
      if (d.touch) {
        const up = { clientX: e.clientX, clientY: e.clientY, t: this.clock.now() };
        if (isTap(this.canvas.getBoundingClientRect(), d, up)) this.clickCell(d.cell.x, d.cell.y);
        return;
      }
      const cell = this.cell(e) || { x: -1, y: -1 };
      this.send('release', d.button, cell.x, cell.y, modsOf(e));
    });
    win.addEventListener('pointercancel', (e) => {
      const d = this.down;
      if (!d || d.id !== e.pointerId) return;
      this.down = null;
      if (!d.touch) this.send('release', d.button, -1, -1, 0);
    });
    s.addEventListener(
      'wheel',
      (e) => {
        // Ctrl with the wheel zooms; Shift scrolls sideways: the browser's.
        if (!this.menu || e.shiftKey || e.ctrlKey) return;
        const cell = this.cell(e);
        if (!onMenu(cell)) return;
        e.preventDefault();
        const n = this.wheel.steps(e.deltaY, e.deltaMode, this.clock.now());
        const kind = n < 0 ? 'wheel-up' : 'wheel-down';
        for (let i = 0; i < Math.abs(n); ++i) this.send(kind, 'none', cell.x, cell.y, modsOf(e));
      },
      { passive: false },
    );
  }
}
