// SPDX-License-Identifier: MIT
// The panel's list of count files: the files of the page's origin-private
// file system, each with its size and its state (file_state.js), with
// controls to save it where the user says and to delete it. The list
// follows the program's files as it writes and closes them, and the other
// tabs of the page; while a count is being written, leaving the page asks
// first.
import * as fileState from './file_state.js';

const filesBody = document.querySelector('#files tbody');
// The rows are laid out as grids (see show).
filesBody.parentElement.style.display = 'block';
filesBody.style.display = 'block';
const filesNote = document.getElementById('files-note');

// A message of the panel's own (a save, a delete) stays until the next one.
let actionNote = '';
function say(text) {
  actionNote = text;
  showNote();
}

let listNote = '';
function showNote() {
  filesNote.textContent = [actionNote, listNote].filter((s) => s).join(' ');
}

function sizeText(n) {
  return n.toLocaleString('en-US') + ' B';
}

export async function fileOf(name) {
  const root = await navigator.storage.getDirectory();
  const fh = await root.getFileHandle(name);
  return fh.getFile();
}

// ---- The program's files -------------------------------------------------------

let askedToKeep = false;

// A message of the Worker about one of its files (file-open, file-expected,
// file-progress, file-error, files).
export function fileMessage(d) {
  if (!d.name) return;
  if (d.t === 'file-open') {
    fileState.opened(d.name);
    keepFiles();
  } else if (d.t === 'file-expected') {
    fileState.expected(d.name, d.expected);
  } else if (d.t === 'file-progress') {
    fileState.progress(d.name, d.bytes);
    // The list follows at its own pace (see listNow); the question before
    // leaving is decided at once.
    guardLeaving();
    return;
  } else if (d.t === 'file-error') {
    fileState.failed(d.name, d.op, d.error);
  } else if (d.t === 'file-closed') {
    fileState.closed(d.name, d.bytes, d.complete);
  }
  listFiles();
}

// The program ended or was stopped.
export function programGone() {
  fileState.programGone();
  listFiles();
}

// Asks the browser, once, to keep the page's files under storage pressure
// (it may ask the user, or decide alone); the note says the answer.
function keepFiles() {
  if (askedToKeep || !navigator.storage || !navigator.storage.persist) return;
  askedToKeep = true;
  navigator.storage.persist().then(
    () => listFiles(),
    () => {},
  );
}

// ---- The list -----------------------------------------------------------------

const rowsByName = new Map();  // name -> {tr, cells..., row}
let pollTimer = 0;

let queued = null;
let tail = Promise.resolve();
// Lists the files anew; the promise settles with the rows when the list is
// up to date. Calls made while a listing waits share it.
export function listFiles() {
  if (queued) return queued;
  const p = tail.then(() => {
    queued = null;
    return listNow();
  });
  queued = p;
  tail = p.catch(() => {});
  return p;
}

// For tests: the files as listed, once the list is up to date.
export async function listed() {
  const rows = await listFiles();
  return rows.map((r) => ({ name: r.name, bytes: r.bytes, expected: r.expected, state: r.state }));
}

async function listNow() {
  let root;
  try {
    root = await navigator.storage.getDirectory();
  } catch (e) {
    listNote = 'This browser keeps no files for the page here (' + e.name + ').';
    showNote();
    return [];
  }
  const elsewhere = await fileState.heldElsewhere();
  const rows = [];
  for await (const [name, h] of root.entries()) {
    if (h.kind !== 'file') continue;
    let size = null;
    try {
      size = (await h.getFile()).size;
    } catch (e) {
      size = null;
    }
    const state = fileState.stateOf(name, size, elsewhere);
    const rec = fileState.recordOf(name);
    fileState.sawSize(name, size);
    const here = fileState.openHere(name);
    const expected = here ? here.expected : rec && typeof rec.expected === 'number' ? rec.expected : null;
    const error = here ? here.error : rec ? rec.error : null;
    // The bytes written so far, as the program that writes it tells them
    // (the file may have been given its whole size first).
    const written = here ? here.bytes : rec && !rec.closed && typeof rec.bytes === 'number' ? rec.bytes : null;
    const bytes = (state === 'writing' || state === 'in use') && written !== null ? written : size;
    rows.push({ name, bytes, expected, state, error, written });
    if (state === 'in use') fileState.whenReleased(name, listFiles);
  }
  // Records of files no longer there (deleted in another way, or cleared by
  // the browser) go.
  const names = new Set(rows.map((r) => r.name));
  for (const n of fileState.recorded()) if (!names.has(n) && !fileState.openHere(n)) fileState.forget(n);

  rows.sort((a, b) => a.name.localeCompare(b.name));
  show(rows);
  guardLeaving();

  let note = rows.length ? '' : 'None yet.';
  try {
    const est = await navigator.storage.estimate();
    if (est.quota) note += (note ? ' ' : '') + 'Room left for this page: about ' +
      ((est.quota - est.usage) / 1073741824).toFixed(1) + ' GiB (a count of 32767 takes 1.54 GiB).';
  } catch (e) {}
  if (rows.length && navigator.storage.persisted) {
    try {
      note += (await navigator.storage.persisted())
        ? ' The browser keeps these files.'
        : ' The browser may clear these files when it runs short of room.';
    } catch (e) {}
  }
  listNote = note.trim();
  showNote();

  // The sizes of files being written are followed while they grow.
  if (!pollTimer && rows.some((r) => r.state === 'writing' || r.state === 'in use'))
    pollTimer = setTimeout(() => {
      pollTimer = 0;
      listFiles();
    }, 500);
  return rows;
}

function stateText(r) {
  switch (r.state) {
    case 'writing':
      if (r.error) return r.error.split(':')[0] + ' failed; Save and Delete once the program ends';
      if (r.expected !== null && r.bytes === r.expected) return 'written; Save and Delete once the program closes it';
      return 'writing; Save and Delete once it is closed';
    case 'in use':
      return 'in use in another tab; Save and Delete once it is closed there';
    case 'incomplete':
      // Left during the write, the file given its whole size first: how
      // much of it was written when the page last heard.
      if (r.written !== null && r.bytes !== null && r.written < r.bytes)
        return 'incomplete: at least ' + sizeText(r.written) + ' written';
      return 'incomplete';
    default:
      return 'complete';
  }
}

function sizeCellText(r) {
  if (r.bytes === null) return '';
  if (r.state === 'complete' || r.expected === null) return sizeText(r.bytes);
  return sizeText(r.bytes) + ' of ' + sizeText(r.expected);
}

// The name as typed: spaces kept, those at its ends marked so that they can
// be seen.
function nameInto(cell, name) {
  cell.textContent = '';
  const m = /^( *)([^]*?)( *)$/.exec(name);
  const mark = (s) => {
    const span = document.createElement('span');
    span.className = 'spaces';
    span.style.borderBottom = '1px dotted currentColor';
    span.textContent = s;
    return span;
  };
  if (m[1]) cell.append(mark(m[1]));
  if (m[2]) cell.append(m[2]);
  if (m[3]) cell.append(mark(m[3]));
}

function button(label, fn) {
  const b = document.createElement('button');
  b.type = 'button';
  b.textContent = label;
  b.addEventListener('click', fn);
  return b;
}

// Updates the table in place, so that a control with the focus keeps it.
function show(rows) {
  const names = new Set(rows.map((r) => r.name));
  for (const [name, e] of rowsByName)
    if (!names.has(name)) {
      e.tr.remove();
      rowsByName.delete(name);
    }
  let prev = null;
  for (const r of rows) {
    let e = rowsByName.get(r.name);
    if (!e) {
      // Each file on three lines of the narrow panel: the name and the
      // controls, the size, the state.
      e = { tr: document.createElement('tr') };
      Object.assign(e.tr.style, { display: 'grid', gridTemplateColumns: 'minmax(0, 1fr) auto', columnGap: '6px',
        padding: '3px 0', borderBottom: '1px solid #333' });
      e.name = document.createElement('td');
      e.name.className = 'name';
      Object.assign(e.name.style, { gridArea: '1 / 1', whiteSpace: 'pre-wrap', overflowWrap: 'anywhere', color: '#fff' });
      nameInto(e.name, r.name);
      e.size = document.createElement('td');
      e.size.className = 'size';
      Object.assign(e.size.style, { gridArea: '2 / 1 / 3 / 3', textAlign: 'left' });
      e.state = document.createElement('td');
      e.state.className = 'state';
      Object.assign(e.state.style, { gridArea: '3 / 1 / 4 / 3', fontSize: '12px' });
      e.act = document.createElement('td');
      e.act.className = 'act';
      Object.assign(e.act.style, { gridArea: '1 / 2', whiteSpace: 'nowrap' });
      e.save = button('Save', () => saveFile(r.name));
      e.del = button('Delete', () => deleteFile(r.name));
      e.act.append(e.save, ' ', e.del);
      e.tr.append(e.name, e.size, e.state, e.act);
      rowsByName.set(r.name, e);
    }
    e.tr.dataset.state = r.state;
    e.tr.title = r.error ? 'The ' + r.error : '';
    const size = sizeCellText(r);
    if (e.size.textContent !== size) e.size.textContent = size;
    const st = stateText(r);
    if (e.state.textContent !== st) e.state.textContent = st;
    const busy = r.state === 'writing' || r.state === 'in use';
    e.save.disabled = busy;
    e.del.disabled = busy;
    const why = busy ? st : '';
    e.save.title = why || (r.state === 'incomplete' ? 'Save this incomplete file' : 'Save this file');
    e.del.title = why || 'Delete this file';
    const at = prev ? prev.nextSibling : filesBody.firstChild;
    if (at !== e.tr) filesBody.insertBefore(e.tr, at);
    prev = e.tr;
  }
}

// ---- Leaving the page ----------------------------------------------------------

function askFirst(e) {
  e.preventDefault();
  e.returnValue = '';
}
let asking = false;
// While this tab's program writes a count, leaving (closing the tab,
// reloading) asks first: the file would be left incomplete.
function guardLeaving() {
  const ask = fileState.cutByLeaving();
  if (ask === asking) return;
  asking = ask;
  if (ask) window.addEventListener('beforeunload', askFirst);
  else window.removeEventListener('beforeunload', askFirst);
}

// ---- Save and Delete ------------------------------------------------------------

// The name offered for a save: an incomplete file says so in it.
export function saveName(name, incomplete) {
  if (!incomplete) return name;
  const dot = name.lastIndexOf('.');
  return dot > 0 ? name.slice(0, dot) + ' (incomplete)' + name.slice(dot) : name + ' (incomplete)';
}

// Saves a count file where the user says: the browser's save dialog where
// it has one, else a download. Either way the file is streamed from the
// disk, never read into memory. A save that fails leaves no target behind.
export async function saveFile(name) {
  const rows = await listFiles();
  const r = rows.find((x) => x.name === name);
  if (!r) {
    say(name + ' is no longer there.');
    return;
  }
  if (r.state === 'writing' || r.state === 'in use') {
    say(name + ' not saved: ' + (r.state === 'writing' ? 'the program is still writing it.' : 'another tab of this page is writing it.'));
    return;
  }
  const incomplete = r.state === 'incomplete';
  let file;
  try {
    file = await fileOf(name);
    // A file that cannot be read now would fail halfway.
    await file.slice(0, 1).arrayBuffer();
  } catch (e) {
    say(name + ' not saved: it cannot be read now (' + e.name + ').');
    return;
  }
  const what = incomplete ? name + ' (incomplete)' : name;
  if (window.showSaveFilePicker) {
    let picked;
    try {
      picked = await window.showSaveFilePicker({ suggestedName: saveName(name, incomplete) });
    } catch (e) {
      if (e.name !== 'AbortError') say(what + ' not saved: ' + e.message);
      return;
    }
    // The dialog may have created the target empty; a file that held
    // something before is left to the writable's abort, which keeps it.
    let wasEmpty = true;
    try {
      wasEmpty = (await picked.getFile()).size === 0;
    } catch (e) {}
    let out = null;
    try {
      out = await picked.createWritable();
      await file.stream().pipeTo(out);
      say(what + ' saved.');
    } catch (e) {
      if (out) await out.abort().catch(() => {});
      let left = '';
      if (wasEmpty) {
        if (picked.remove) {
          try {
            await picked.remove();
          } catch (e2) {
            left = ' An empty file may be left where you picked.';
          }
        } else left = ' An empty file may be left where you picked.';
      }
      say(what + ' not saved: ' + (e.message || e.name) + '.' + left);
    }
    return;
  }
  const url = URL.createObjectURL(file);
  const a = document.createElement('a');
  a.href = url;
  a.download = saveName(name, incomplete);
  a.style.display = 'none';
  document.body.append(a);
  a.click();
  a.remove();
  say(what + ' handed to the browser\'s downloads.');
  // The download reads from the URL after the click returns.
  setTimeout(() => URL.revokeObjectURL(url), 60000);
}

async function deleteFile(name) {
  const rows = await listFiles();
  const r = rows.find((x) => x.name === name);
  if (r && (r.state === 'writing' || r.state === 'in use')) {
    say(name + ' not deleted: it is being written.');
    return;
  }
  try {
    const root = await navigator.storage.getDirectory();
    await root.removeEntry(name);
  } catch (e) {
    say(name + ' cannot be deleted now (' + e.name + ').');
    return;
  }
  fileState.forget(name);
  say(name + ' deleted.');
  listFiles();
}

// ---- Start -----------------------------------------------------------------------

fileState.onChange(() => listFiles());
