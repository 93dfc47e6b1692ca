// SPDX-License-Identifier: MIT
// The program's count files as the panel follows them: the Worker's
// messages about each file turned into the files' states (file_state.js),
// the list (file_list.js) brought up to date after each, the question
// before leaving (leave_guard.js) decided at once; and the browser asked,
// once, to keep the page's files, when the user says so from the panel
// (never in the middle of the dialogue: the browser may ask the user).
// Its parts are passed in by main.js.
import { ToPage } from './protocol.js';

export class Files {
  // states: FileStates; list: FileList; guard: LeaveGuard; storage: the
  // StorageManager (for persist).
  constructor({ states, list, guard, storage }) {
    this.states = states;
    this.list = list;
    this.guard = guard;
    this.storage = storage;
    this.askedToKeep = false;
  }

  // A message of the Worker about one of its files (file-open,
  // file-expected, file-progress, file-error, file-closed: protocol.js).
  message(d) {
    const states = this.states;
    if (!d.name) return;
    if (d.t === ToPage.fileOpen) {
      states.opened(d.name);
    } else if (d.t === ToPage.fileExpected) {
      states.expected(d.name, d.expected);
    } else if (d.t === ToPage.fileProgress) {
      states.progress(d.name, d.bytes);
      // The list follows at its own pace (FileList); the question before
      // leaving is decided at once.
      this.guard.update();
      return;
    } else if (d.t === ToPage.fileError) {
      states.failed(d.name, d.op, d.error);
    } else if (d.t === ToPage.fileClosed) {
      states.closed(d.name, d.bytes, d.complete);
    }
    this.list.list();
  }

  // The program ended or was stopped.
  programGone() {
    this.states.programGone();
    this.list.list();
  }

  // Asks the browser, once, to keep the page's files under storage
  // pressure (it may ask the user, or decide alone); the note says the
  // answer.
  keepFiles() {
    if (this.askedToKeep || !this.storage?.persist) return;
    this.askedToKeep = true;
    this.storage.persist().then(
      () => this.list.list(),
      () => {},
    );
  }
}
