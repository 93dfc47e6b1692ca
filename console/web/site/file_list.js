// SPDX-License-Identifier: MIT
// The model of the panel's list of count files: the files of the page's
// origin-private file system, each with its size and its state
// (file_state.js), listed anew when anything changes and followed while
// they grow; and the words the list shows for each. The storage manager,
// the states and the clock are passed in; the rows and their words are
// pure functions.
import { busy } from './file_state.js';

export function sizeText(n) {
  return n.toLocaleString('en-US') + ' B';
}

// A file's row: {name, bytes (as listed: the bytes written for a file being
// written, else its size), expected (the size announced, or null), state,
// error, written (the bytes written as the writing program told them, or
// null)}; here is this tab's open entry for it, rec its record.
export function rowOf({ name, size, state, rec, here }) {
  const expected = here ? here.expected : typeof rec?.expected === 'number' ? rec.expected : null;
  const error = here ? here.error : rec ? rec.error : null;
  // The bytes written so far, as the program that writes it tells them
  // (the file may have been given its whole size first).
  const written = here ? here.bytes : rec && !rec.closed && typeof rec.bytes === 'number' ? rec.bytes : null;
  const bytes = busy(state) && written !== null ? written : size;
  return { name, bytes, expected, state, error, written };
}

// The row's state in words.
export function stateText(r) {
  switch (r.state) {
    case 'writing':
      if (r.error) return r.error.split(':')[0] + ' failed; Save and Delete once the program ends';
      if (r.expected !== null && r.bytes === r.expected) return 'written; Save and Delete once the program closes it';
      return 'writing; Save and Delete once it is closed';
    case 'in use':
      return 'in use in another tab; Save and Delete once it is closed there';
    case 'incomplete':
      return 'incomplete';
    default:
      return 'complete';
  }
}

// The row's size in words, one figure: the bytes there are. A file given
// its whole size first and left during the write holds zeros past what was
// written: then how much of it was written when the page last heard, as
// at least so many.
export function sizeCellText(r) {
  if (r.bytes === null) return '';
  if (r.state === 'complete' || r.expected === null) return sizeText(r.bytes);
  if (r.state === 'incomplete' && r.written !== null && r.written < r.bytes)
    return 'at least ' + sizeText(r.written) + ' of ' + sizeText(r.expected);
  return sizeText(r.bytes) + ' of ' + sizeText(r.expected);
}

// The note under the list: none yet, the room left, whether the browser
// keeps the files (persisted: true, false, or null when unknown).
export function listNote(count, estimate, persisted) {
  let note = count ? '' : 'None yet.';
  if (estimate?.quota)
    note +=
      (note ? ' ' : '') +
      'Room left for this page: about ' +
      ((estimate.quota - estimate.usage) / 1073741824).toFixed(1) +
      ' GiB (a count of 32767 takes 1.54 GiB).';
  if (count && persisted !== null)
    note += persisted
      ? ' The browser keeps these files.'
      : ' The browser may clear these files when it runs short of room.';
  return note.trim();
}

// How often the sizes of files being written are listed anew (ms).
export const FOLLOW_MS = 500;

export class FileList {
  // storage: the StorageManager (navigator.storage); states: the files'
  // states (FileStates); clock: {setTimeout}; shown(rows): the rows, as
  // soon as they are listed; noted(text): the note under them, after.
  constructor({ storage, states, clock, shown, noted }) {
    this.storage = storage;
    this.states = states;
    this.clock = clock;
    this.shown = shown;
    this.noted = noted;
    this.queued = null;
    this.tail = Promise.resolve();
    this.following = false;
  }

  // The page's file system's root directory (throws where there is none).
  root() {
    return this.storage.getDirectory();
  }

  // A file as a File (Blob), to read or save.
  async fileOf(name) {
    const fh = await (await this.root()).getFileHandle(name);
    return fh.getFile();
  }

  // Lists the files anew; the promise settles with the rows when the list
  // is up to date. Calls made while a listing waits share it.
  list() {
    if (this.queued) return this.queued;
    const p = this.tail.then(() => {
      this.queued = null;
      return this.listNow();
    });
    this.queued = p;
    this.tail = p.catch(() => {});
    return p;
  }

  async listNow() {
    const states = this.states;
    let root;
    try {
      root = await this.root();
    } catch (e) {
      this.noted('This browser keeps no files for the page here (' + e.name + ').');
      return [];
    }
    const elsewhere = await states.heldElsewhere();
    const rows = [];
    for await (const [name, h] of root.entries()) {
      if (h.kind !== 'file') continue;
      let size = null;
      try {
        size = (await h.getFile()).size;
      } catch {
        size = null;
      }
      const state = states.stateOf(name, size, elsewhere);
      const rec = states.recordOf(name);
      states.sawSize(name, size);
      rows.push(rowOf({ name, size, state, rec, here: states.openHere(name) }));
      if (state === 'in use') states.whenReleased(name, () => this.list());
    }
    // Records of files no longer there (deleted in another way, or cleared
    // by the browser) go.
    const names = new Set(rows.map((r) => r.name));
    for (const n of states.recorded()) if (!names.has(n) && !states.openHere(n)) states.forget(n);

    rows.sort((a, b) => a.name.localeCompare(b.name));
    this.shown(rows);

    let estimate = null,
      persisted = null;
    try {
      estimate = await this.storage.estimate();
    } catch {}
    if (rows.length && this.storage.persisted) {
      try {
        persisted = await this.storage.persisted();
      } catch {}
    }
    this.noted(listNote(rows.length, estimate, persisted));

    // The sizes of files being written are followed while they grow.
    if (!this.following && rows.some((r) => busy(r.state))) {
      this.following = true;
      this.clock.setTimeout(() => {
        this.following = false;
        this.list();
      }, FOLLOW_MS);
    }
    return rows;
  }
}
