// SPDX-License-Identifier: MIT
// The view of the panel's list of count files: a row for each file (its
// name as typed, its size, its state in words, Save and Delete), updated in
// place so that a control with the focus keeps it; and the note under the
// list. Its look is the stylesheet's (index.html, #files).
import { busy } from './file_state.js';
import { sizeCellText, stateText } from './file_list.js';

// The name as typed: spaces kept, those at its ends marked so that they can
// be seen.
function nameInto(cell, name) {
  const doc = cell.ownerDocument;
  cell.textContent = '';
  const m = /^( *)([^]*?)( *)$/.exec(name);
  const mark = (s) => {
    const span = doc.createElement('span');
    span.className = 'spaces';
    span.textContent = s;
    return span;
  };
  if (m[1]) cell.append(mark(m[1]));
  if (m[2]) cell.append(m[2]);
  if (m[3]) cell.append(mark(m[3]));
}

export class FileView {
  // body: the table's body; note: the note under it; heading: the list's
  // heading (focusable); save(name) and remove(name): what the row's
  // controls do.
  constructor({ body, note, heading, save, remove }) {
    this.body = body;
    this.heading = heading;
    this.note = note;
    this.save = save;
    this.remove = remove;
    this.doc = body.ownerDocument;
    this.rows = new Map(); // name -> {tr, name, size, state, act, save, del}
    // A message of the panel's own (a save, a delete) stays until the next
    // one; the list's note beside it.
    this.actionNote = '';
    this.listNote = '';
  }

  // A message of the panel's own (a save, a delete).
  say(text) {
    this.actionNote = text;
    this.showNote();
  }

  // The list's own note (none yet, the room left).
  noted(text) {
    this.listNote = text;
    this.showNote();
  }

  // (Set only when it changes: the list is looked at twice a second while
  // a file is written, and each setting is an event for a screen reader.)
  showNote() {
    const t = [this.actionNote, this.listNote].filter((s) => s).join(' ');
    if (this.note.textContent !== t) this.note.textContent = t;
  }

  cell(className) {
    const td = this.doc.createElement('td');
    td.className = className;
    return td;
  }

  button(label, fn) {
    const b = this.doc.createElement('button');
    b.type = 'button';
    b.textContent = label;
    b.addEventListener('click', fn);
    return b;
  }

  // The rows shown, in the order given.
  show(rows) {
    const names = new Set(rows.map((r) => r.name));
    // A row that goes with the focus in it (its Delete): the focus goes to
    // the row that takes its place, the one before, or the list's heading,
    // not to the page's body.
    let lostAt = -1;
    for (const [name, e] of this.rows)
      if (!names.has(name)) {
        if (e.tr.contains(this.doc.activeElement)) lostAt = [...this.body.children].indexOf(e.tr);
        e.tr.remove();
        this.rows.delete(name);
      }
    let prev = null;
    for (const r of rows) {
      let e = this.rows.get(r.name);
      if (!e) {
        // Each file on three lines of the narrow panel: the name and the
        // controls, the size, the state.
        e = { tr: this.doc.createElement('tr') };
        e.name = this.cell('name');
        nameInto(e.name, r.name);
        e.size = this.cell('size');
        e.state = this.cell('state');
        e.act = this.cell('act');
        e.save = this.button('Save', () => this.save(r.name));
        e.del = this.button('Delete', () => this.remove(r.name));
        // Named with their file, where they are not read with their row.
        e.save.setAttribute('aria-label', 'Save ' + r.name);
        e.del.setAttribute('aria-label', 'Delete ' + r.name);
        e.act.append(e.save, ' ', e.del);
        e.tr.append(e.name, e.size, e.state, e.act);
        this.rows.set(r.name, e);
      }
      e.tr.dataset.state = r.state;
      e.tr.title = r.error ? 'The ' + r.error : '';
      const size = sizeCellText(r);
      if (e.size.textContent !== size) e.size.textContent = size;
      const st = stateText(r);
      if (e.state.textContent !== st) e.state.textContent = st;
      const held = busy(r.state);
      e.save.disabled = held;
      e.del.disabled = held;
      const why = held ? st : '';
      e.save.title = why || (r.state === 'incomplete' ? 'Save this incomplete file' : 'Save this file');
      e.del.title = why || 'Delete this file';
      const at = prev ? prev.nextSibling : this.body.firstChild;
      if (at !== e.tr) this.body.insertBefore(e.tr, at);
      prev = e.tr;
    }
    if (lostAt >= 0) {
      const rowsNow = this.body.children;
      const tr = rowsNow[lostAt] || rowsNow[lostAt - 1];
      (tr?.querySelector('button:not([disabled])') || this.heading).focus();
    }
  }
}
