// SPDX-License-Identifier: MIT
// Whether each count file is whole, as the page knows it beyond the file
// itself: a record per file in localStorage (the size the count announced,
// whether the program closed it after its last byte), kept across reloads
// and shared by every tab of the page; a Web Lock per file that this tab's
// program has open, so that other tabs see the file as in use; and the
// rule that makes a file's state from these. The storage, the channel to
// the other tabs and the locks are passed in (the page's own, or a test's);
// the rule itself is a pure function.
//
// States: 'writing' (this tab's program has it open), 'in use' (another
// tab's program has it open), 'complete' (closed after its last byte, of
// the size announced), 'incomplete' (anything else: a write error, an
// interrupt, a reload or a closed tab during the write, or no record).

const PREFIX = 'gub-file:';

// Whether a file of `size` bytes is whole by its record: still of the size
// announced as it is found now, and either closed whole by the Worker's
// word (its file-closed message decides that alone: closed well, no write
// failed, every byte announced written) or, left open (the tab closed or
// the program stopped at the menu, before it closed the file), every byte
// announced told written with no failure: each write goes to the file as
// it comes, and what the Worker gathers goes out at the last byte
// announced, so that all of it is there.
export function wholeFile(rec, size) {
  if (!rec || typeof rec.expected !== 'number' || size !== rec.expected) return false;
  if (rec.closed === true && !rec.gone) return rec.complete === true;
  return !rec.error && rec.bytes === rec.expected;
}

// The state of a file of `size` bytes (null when it cannot be read):
// openHere, whether this tab's program has it open; heldElsewhere, whether
// another tab's has; rec, its record or null.
export function stateOf({ openHere, heldElsewhere, rec, size }) {
  if (openHere) return 'writing';
  if (heldElsewhere) return 'in use';
  return wholeFile(rec, size) ? 'complete' : 'incomplete';
}

// Whether a file in this state is being written, here or in another tab:
// not to be saved or deleted yet.
export function busy(state) {
  return state === 'writing' || state === 'in use';
}

export class FileStates {
  // store: the records' Storage (localStorage), or null; channel: a
  // BroadcastChannel to the other tabs, or null; locks: a LockManager, or
  // null; events: where the store's storage events come (the window), or
  // null.
  constructor({ store = null, channel = null, locks = null, events = null } = {}) {
    this.store = store;
    this.channel = channel;
    this.locks = locks?.request ? locks : null;
    this.events = events;
    // This tab's open files: name -> {expected, bytes (written so far),
    // told, error, release, closed}.
    this.open = new Map();
    this.watched = new Set();
  }

  // The file's record, or null.
  recordOf(name) {
    try {
      const r = JSON.parse(this.store.getItem(PREFIX + name));
      return r && typeof r === 'object' ? r : null;
    } catch {
      return null;
    }
  }

  put(name, rec) {
    try {
      this.store.setItem(PREFIX + name, JSON.stringify(rec));
    } catch {
      // No storage for the page: the states are then known in this tab only.
    }
  }

  // Names of every file with a record.
  recorded() {
    const out = [];
    try {
      for (let i = 0; i < this.store.length; ++i) {
        const k = this.store.key(i);
        if (k?.startsWith(PREFIX)) out.push(k.slice(PREFIX.length));
      }
    } catch {}
    return out;
  }

  // Tells the other tabs that a file changed (the store tells them of the
  // records too, through its storage event).
  announce() {
    this.channel?.postMessage('changed');
  }

  // Calls fn whenever another tab changed a file or its record.
  onChange(fn) {
    if (this.channel) this.channel.onmessage = fn;
    this.events?.addEventListener('storage', (e) => {
      if (e.key === null || e.key.startsWith(PREFIX)) fn();
    });
  }

  // The record dropped (the file is deleted, or gone).
  forget(name) {
    try {
      this.store.removeItem(PREFIX + name);
    } catch {}
    this.announce();
  }

  // ---- This tab's program -----------------------------------------------

  // The program created (or emptied) the file and holds it open. The
  // record is written once the lock is held, so that another tab that reads
  // it finds the lock taken.
  opened(name) {
    const f = { expected: null, bytes: 0, told: false, error: null, release: null, closed: false };
    this.open.get(name)?.release?.();
    this.open.set(name, f);
    const start = () => {
      if (f.closed) return;
      this.put(name, { expected: f.expected, bytes: f.bytes, closed: false, complete: false, error: null });
      this.announce();
    };
    if (!this.locks) {
      start();
      return;
    }
    this.locks
      .request(PREFIX + name, () => {
        if (f.closed) return undefined;
        start();
        return new Promise((resolve) => {
          f.release = resolve;
        });
      })
      .catch(() => start());
  }

  // Changes what this tab knows of a file its program has open, and the
  // file's record with it while the record is not closed; the other tabs
  // are told. The file's entry, or undefined when it is not open here.
  update(name, change) {
    const f = this.open.get(name);
    if (!f) return f;
    change(f);
    const r = this.recordOf(name);
    if (r && !r.closed) {
      change(r);
      this.put(name, r);
      this.announce();
    }
    return f;
  }

  // The size the count announced for the file.
  expected(name, n) {
    this.update(name, (o) => {
      o.expected = n;
    });
  }

  // The bytes written so far (the file itself may have been given its
  // whole size first); other tabs read them from the record.
  progress(name, bytes) {
    const f = this.update(name, (o) => {
      o.bytes = bytes;
    });
    if (f) f.told = true;
  }

  // The file's size as listed: the bytes written, for a Worker that does
  // not tell them.
  sawSize(name, size) {
    const f = this.open.get(name);
    if (f && !f.told && size !== null) f.bytes = size;
  }

  // An open, a write or a close failed.
  failed(name, op, error) {
    this.update(name, (o) => {
      o.error = op + ': ' + error;
    });
  }

  // The program closed the file (or the Worker did at the end), whole by
  // the Worker's word or not, kept as told.
  closed(name, bytes, complete) {
    const f = this.open.get(name);
    this.put(name, {
      expected: f ? f.expected : null,
      closed: true,
      complete: !!complete,
      bytes,
      error: f ? f.error : null,
    });
    if (f) {
      f.closed = true;
      this.open.delete(name);
      f.release?.();
    }
    this.announce();
  }

  // The program is gone (its end, or the Worker stopped): what it still had
  // open stays incomplete, as the record already says.
  programGone() {
    for (const [name, f] of this.open) {
      f.closed = true;
      f.release?.();
      const r = this.recordOf(name);
      if (r && !r.closed) {
        // Closed by its going, not by the program: whole if every byte
        // announced was written (wholeFile).
        r.closed = true;
        r.gone = true;
        this.put(name, r);
      }
    }
    this.open.clear();
    this.announce();
  }

  // This tab's program's entry for the file, or undefined.
  openHere(name) {
    return this.open.get(name);
  }

  // Whether any file this tab's program has open is still short of the
  // size announced, with no failure: leaving now would cut it.
  cutByLeaving() {
    for (const f of this.open.values()) if (f.expected !== null && !f.error && f.bytes < f.expected) return true;
    return false;
  }

  // ---- Other tabs ---------------------------------------------------------

  // The names of files that another tab's program holds open.
  async heldElsewhere() {
    const out = new Set();
    if (!this.locks?.query) return out;
    try {
      const q = await this.locks.query();
      for (const l of q.held || [])
        if (l.name?.startsWith(PREFIX)) {
          const name = l.name.slice(PREFIX.length);
          if (!this.open.has(name)) out.add(name);
        }
    } catch {}
    return out;
  }

  // Calls fn once the other tab lets the file go (closed, or the tab gone).
  whenReleased(name, fn) {
    if (!this.locks || this.watched.has(name)) return;
    this.watched.add(name);
    this.locks
      .request(PREFIX + name, () => undefined)
      .then(
        () => {
          this.watched.delete(name);
          fn();
        },
        () => this.watched.delete(name),
      );
  }

  // The state of a file of `size` bytes (null when it cannot be read), with
  // `elsewhere` the names heldElsewhere gave.
  stateOf(name, size, elsewhere) {
    return stateOf({
      openHere: this.open.has(name),
      heldElsewhere: elsewhere.has(name),
      rec: this.recordOf(name),
      size,
    });
  }
}
