// SPDX-License-Identifier: MIT
// The preference for whole pixels only (every VGA pixel the same whole
// number of device pixels, though the screen may be smaller): its checkbox,
// kept across visits in the store passed in (localStorage, or null).

const KEY = 'gub.wholePixels';

export class WholePixels {
  // box: the checkbox; store: a Storage or null; changed(): called when the
  // user changes it.
  constructor(box, store, changed) {
    this.box = box;
    try {
      box.checked = store.getItem(KEY) === '1';
    } catch {}
    box.addEventListener('change', () => {
      try {
        store.setItem(KEY, box.checked ? '1' : '0');
      } catch {}
      changed();
    });
  }

  // Whether whole pixels only are wanted.
  get on() {
    return this.box.checked;
  }
}
