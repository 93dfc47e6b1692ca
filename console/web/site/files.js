// SPDX-License-Identifier: MIT
// The panel's list of count files: the files of the page's origin-private
// file system with their sizes, each with controls to save it where the
// user says and to delete it.

const filesBody = document.querySelector('#files tbody');
const filesNote = document.getElementById('files-note');

function sizeText(n) {
  return n.toLocaleString('en-US') + ' B';
}

export async function fileOf(name) {
  const root = await navigator.storage.getDirectory();
  const fh = await root.getFileHandle(name);
  return fh.getFile();
}

let listing = Promise.resolve();
// Lists the files anew; the promise settles when the list is up to date.
export function listFiles() {
  listing = listing.then(listNow, listNow);
  return listing;
}

// Settles when the list of files is up to date.
export function listed() {
  return listing;
}

async function listNow() {
  let root;
  try {
    root = await navigator.storage.getDirectory();
  } catch (e) {
    filesNote.textContent = 'This browser keeps no files for the page here (' + e.name + ').';
    return;
  }
  const rows = [];
  for await (const [name, h] of root.entries()) {
    if (h.kind !== 'file') continue;
    let size = null;
    try {
      size = (await h.getFile()).size;
    } catch (e) {
      size = null;  // being written (here or in another tab)
    }
    rows.push({ name, size });
  }
  rows.sort((a, b) => a.name.localeCompare(b.name));
  filesBody.textContent = '';
  for (const r of rows) {
    const tr = document.createElement('tr');
    const name = document.createElement('td');
    name.className = 'name';
    name.textContent = r.name;
    const size = document.createElement('td');
    size.className = 'size';
    size.textContent = r.size === null ? 'in use' : sizeText(r.size);
    const act = document.createElement('td');
    act.className = 'act';
    const save = document.createElement('button');
    save.type = 'button';
    save.textContent = 'Save';
    save.disabled = r.size === null;
    save.addEventListener('click', () => saveFile(r.name));
    const del = document.createElement('button');
    del.type = 'button';
    del.textContent = 'Delete';
    del.disabled = r.size === null;
    del.addEventListener('click', () => deleteFile(r.name));
    act.append(save, ' ', del);
    tr.append(name, size, act);
    filesBody.append(tr);
  }
  let note = rows.length ? '' : 'None yet.';
  try {
    const est = await navigator.storage.estimate();
    if (est.quota) note += (note ? ' ' : '') + 'Room left for this page: about ' +
      ((est.quota - est.usage) / 1073741824).toFixed(1) + ' GiB (a count of 32767 takes 1.54 GiB).';
  } catch (e) {}
  filesNote.textContent = note;
}

// Saves a count file where the user says: the browser's save dialog where
// it has one, else a download. Either way the file is streamed from the
// disk, never read into memory.
async function saveFile(name) {
  let file;
  try {
    file = await fileOf(name);
  } catch (e) {
    filesNote.textContent = name + ' cannot be read now (' + e.name + ').';
    return;
  }
  if (window.showSaveFilePicker) {
    let out;
    try {
      const picked = await window.showSaveFilePicker({ suggestedName: name });
      out = await picked.createWritable();
    } catch (e) {
      if (e.name !== 'AbortError') filesNote.textContent = 'Not saved: ' + e.message;
      return;
    }
    try {
      await file.stream().pipeTo(out);
      filesNote.textContent = name + ' saved.';
    } catch (e) {
      filesNote.textContent = name + ' not saved: ' + e.message;
    }
    return;
  }
  const url = URL.createObjectURL(file);
  const a = document.createElement('a');
  a.href = url;
  a.download = name;
  a.style.display = 'none';
  document.body.append(a);
  a.click();
  a.remove();
  // The download reads from the URL after the click returns.
  setTimeout(() => URL.revokeObjectURL(url), 60000);
}

async function deleteFile(name) {
  try {
    const root = await navigator.storage.getDirectory();
    await root.removeEntry(name);
  } catch (e) {
    filesNote.textContent = name + ' cannot be deleted now (' + e.name + ').';
    return;
  }
  listFiles();
}
