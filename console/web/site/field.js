// SPDX-License-Identifier: MIT
// The hidden field over the screen (#typed) that input methods and
// on-screen keyboards type into: kept on the cursor's cell, where input
// methods show their windows; its text typed to the program character by
// character, the text being composed shown at the cursor until committed;
// pastes, from the keys, the context menu or a phone's keyboard, posted
// whole; and a right click over no selection opens the field's own menu
// (with Paste) under the pointer.

export class TypedField {
  // field: the textarea; composing: where composed text shows; screen: the
  // screen's box; focus: Focus; send(key, code, mods): posts a key;
  // paste(text): posts a paste; cursorBox(): the cursor's cell, {left, top,
  // width, height}; running(): whether the program runs.
  constructor({ field, composing, screen, focus, send, paste, cursorBox, running }) {
    Object.assign(this, { field, composing, screen, focus, send, paste, cursorBox, running });
    this.doc = field.ownerDocument;
  }

  // The field on the cursor's cell.
  place() {
    const typed = this.field;
    if (typed.classList.contains('menu')) return;
    const b = this.cursorBox();
    const key = b.left + ',' + b.top + ',' + b.width + ',' + b.height;
    if (typed.dataset.at === key) return;
    typed.dataset.at = key;
    Object.assign(typed.style, {
      left: b.left + 'px',
      top: b.top + 'px',
      width: b.width + 'px',
      height: b.height + 'px',
    });
  }

  // Text being composed, shown at the cursor until it is committed.
  showComposition(text) {
    if (!text) {
      this.endComposition();
      return;
    }
    const b = this.cursorBox();
    const c = this.composing;
    c.textContent = text;
    Object.assign(c.style, {
      left: b.left + 'px',
      top: b.top + 'px',
      height: b.height + 'px',
      lineHeight: b.height + 'px',
      fontSize: (b.height * 0.8).toFixed(2) + 'px',
    });
    c.hidden = false;
  }

  endComposition() {
    this.composing.hidden = true;
    this.composing.textContent = '';
  }

  // Each character of a text typed as its key.
  typeText(text) {
    for (const ch of text || '') this.send(ch, '', 0);
  }

  start() {
    const typed = this.field;
    // A paste, from the keys, the context menu or a phone's keyboard.
    const takePaste = (e) => {
      const text = e.clipboardData ? e.clipboardData.getData('text/plain') : '';
      e.preventDefault();
      if (this.running() && text) this.paste(text);
    };
    typed.addEventListener('paste', takePaste);
    this.screen.addEventListener('paste', (e) => {
      if (e.target !== typed) takePaste(e);
    });

    // Text from input methods and on-screen keyboards, whose keydown the
    // page left alone: typed character by character.
    typed.addEventListener('beforeinput', (e) => {
      if (e.isComposing || e.inputType === 'insertCompositionText') return;
      e.preventDefault();
      const data = () => e.data || e.dataTransfer?.getData('text/plain') || '';
      if (e.inputType === 'insertFromPaste' || e.inputType === 'insertFromDrop') {
        const text = data();
        if (text && this.running()) this.paste(text);
      } else if (e.inputType === 'insertText' || e.inputType === 'insertReplacementText') {
        this.typeText(data());
      } else if (e.inputType === 'insertLineBreak' || e.inputType === 'insertParagraph') {
        this.send('Enter', '', 0);
      } else if (e.inputType === 'deleteContentBackward') {
        this.send('Backspace', '', 0);
      }
    });
    typed.addEventListener('compositionstart', () => this.showComposition(''));
    typed.addEventListener('compositionupdate', (e) => this.showComposition(e.data));
    typed.addEventListener('compositionend', (e) => {
      this.endComposition();
      this.typeText(e.data);
      typed.value = '';
    });
    typed.addEventListener('input', () => {
      if (typed.matches(':focus') && typed.value !== '' && this.composing.hidden) typed.value = '';
    });

    // A right click over no selection: the field under the pointer, so
    // that the menu that opens is the field's own.
    this.screen.addEventListener('mousedown', (e) => {
      if (e.button !== 2) return;
      const sel = this.doc.getSelection();
      if (sel && !sel.isCollapsed) return;
      e.preventDefault(); // the focus stays in the field
      const r = this.screen.getBoundingClientRect();
      typed.classList.add('menu');
      typed.dataset.at = '';
      Object.assign(typed.style, {
        left: e.clientX - r.left - 8 + 'px',
        top: e.clientY - r.top - 8 + 'px',
        width: '16px',
        height: '16px',
      });
      this.focus.toScreen();
    });
    const back = () => {
      if (!typed.classList.contains('menu')) return;
      typed.classList.remove('menu');
      this.place();
    };
    typed.addEventListener('blur', back);
    typed.addEventListener('paste', () => this.doc.defaultView.setTimeout(back, 0));
    this.doc.addEventListener(
      'pointerdown',
      (e) => {
        if (e.button !== 2) back();
      },
      true,
    );
  }
}
