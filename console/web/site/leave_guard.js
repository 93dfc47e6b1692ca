// SPDX-License-Identifier: MIT
// Leaving the page: while this tab's program writes a count, leaving
// (closing the tab, reloading) asks first, for the file would be left
// incomplete. The window and the question whether a file would be cut are
// passed in.

function askFirst(e) {
  e.preventDefault();
  e.returnValue = '';
}

export class LeaveGuard {
  // win: where beforeunload comes (the window); wouldCut(): whether leaving
  // now would cut a file.
  constructor(win, wouldCut) {
    this.win = win;
    this.wouldCut = wouldCut;
    this.asking = false;
  }

  // Asks, or no longer asks, as the files now are.
  update() {
    const ask = this.wouldCut();
    if (ask === this.asking) return;
    this.asking = ask;
    if (ask) this.win.addEventListener('beforeunload', askFirst);
    else this.win.removeEventListener('beforeunload', askFirst);
  }
}
