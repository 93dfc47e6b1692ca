// SPDX-License-Identifier: MIT
// Save and Delete for a count file: saved where the user says (the
// browser's save dialog where it has one, else a download), streamed from
// the disk, never read into memory, and a save that fails leaves no target
// behind; deleted unless it is being written. The list, the window (its
// save dialog, its downloads) and where the outcome is said are passed in.
import { busy } from './file_state.js';

// The name offered for a save: an incomplete file says so in it.
export function saveName(name, incomplete) {
  if (!incomplete) return name;
  const dot = name.lastIndexOf('.');
  return dot > 0 ? name.slice(0, dot) + ' (incomplete)' + name.slice(dot) : name + ' (incomplete)';
}

export class FileActions {
  // list: the files (FileList); states: their states (FileStates); win:
  // the window; say(text): the outcome, in words.
  constructor({ list, states, win, say }) {
    this.list = list;
    this.states = states;
    this.win = win;
    this.say = say;
  }

  // Saves a count file where the user says.
  async save(name) {
    const say = this.say;
    const rows = await this.list.list();
    const r = rows.find((x) => x.name === name);
    if (!r) {
      say(name + ' is no longer there.');
      return;
    }
    if (busy(r.state)) {
      say(
        name +
          ' not saved: ' +
          (r.state === 'writing' ? 'the program is still writing it.' : 'another tab of this page is writing it.'),
      );
      return;
    }
    const incomplete = r.state === 'incomplete';
    let file;
    try {
      file = await this.list.fileOf(name);
      // A file that cannot be read now would fail halfway.
      await file.slice(0, 1).arrayBuffer();
    } catch (e) {
      say(name + ' not saved: it cannot be read now (' + e.name + ').');
      return;
    }
    const what = incomplete ? name + ' (incomplete)' : name;
    if (this.win.showSaveFilePicker) await this.saveAs(file, name, incomplete, what);
    else this.download(file, name, incomplete, what);
  }

  // Through the browser's save dialog.
  async saveAs(file, name, incomplete, what) {
    const say = this.say;
    let picked;
    try {
      picked = await this.win.showSaveFilePicker({ suggestedName: saveName(name, incomplete) });
    } catch (e) {
      if (e.name !== 'AbortError') say(what + ' not saved: ' + e.message);
      return;
    }
    // The dialog may have created the target empty; a file that held
    // something before is left to the writable's abort, which keeps it.
    let wasEmpty = true;
    try {
      wasEmpty = (await picked.getFile()).size === 0;
    } catch {}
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
          } catch {
            left = ' An empty file may be left where you picked.';
          }
        } else left = ' An empty file may be left where you picked.';
      }
      say(what + ' not saved: ' + (e.message || e.name) + '.' + left);
    }
  }

  // As a download.
  download(file, name, incomplete, what) {
    const doc = this.win.document;
    const url = this.win.URL.createObjectURL(file);
    const a = doc.createElement('a');
    a.href = url;
    a.download = saveName(name, incomplete);
    a.style.display = 'none';
    doc.body.append(a);
    a.click();
    a.remove();
    this.say(what + " handed to the browser's downloads.");
    // The download reads from the URL after the click returns.
    this.win.setTimeout(() => this.win.URL.revokeObjectURL(url), 60000);
  }

  // Deletes a count file, unless it is being written.
  async remove(name) {
    const rows = await this.list.list();
    const r = rows.find((x) => x.name === name);
    if (r && busy(r.state)) {
      this.say(name + ' not deleted: it is being written.');
      return;
    }
    try {
      await (await this.list.root()).removeEntry(name);
    } catch (e) {
      this.say(name + ' cannot be deleted now (' + e.name + ').');
      return;
    }
    this.states.forget(name);
    this.say(name + ' deleted.');
    this.list.list();
  }
}
