// SPDX-License-Identifier: MIT
// Whether each count file is whole, as the page knows it beyond the file
// itself: a record per file in localStorage (the size the count announced,
// whether the program closed it after its last byte), kept across reloads
// and shared by every tab of the page; a Web Lock per file that this tab's
// program has open, so that other tabs see the file as in use; and the
// rule that makes a file's state from these.
//
// States: 'writing' (this tab's program has it open), 'in use' (another
// tab's program has it open), 'complete' (closed after its last byte, of
// the size announced), 'incomplete' (anything else: a write error, an
// interrupt, a reload or a closed tab during the write, or no record).

const PREFIX = 'gub-file:';
const channel = typeof BroadcastChannel === 'function' ? new BroadcastChannel('gub-files') : null;
const hasLocks = !!(navigator.locks && navigator.locks.request);

// This tab's open files: name -> {expected, bytes (written so far), error,
// release, closed}.
const open = new Map();

function lockName(name) {
  return PREFIX + name;
}

// The file's record, or null.
export function recordOf(name) {
  try {
    const r = JSON.parse(localStorage.getItem(PREFIX + name));
    return r && typeof r === 'object' ? r : null;
  } catch (e) {
    return null;
  }
}

function put(name, rec) {
  try {
    localStorage.setItem(PREFIX + name, JSON.stringify(rec));
  } catch (e) {
    // No storage for the page: the states are then known in this tab only.
  }
}

// Names of every file with a record.
export function recorded() {
  const out = [];
  try {
    for (let i = 0; i < localStorage.length; ++i) {
      const k = localStorage.key(i);
      if (k && k.startsWith(PREFIX)) out.push(k.slice(PREFIX.length));
    }
  } catch (e) {}
  return out;
}

// Tells the other tabs that a file changed (localStorage tells them of the
// records too, through its storage event).
export function announce() {
  if (channel) channel.postMessage('changed');
}

// Calls fn whenever another tab changed a file or its record.
export function onChange(fn) {
  if (channel) channel.onmessage = fn;
  window.addEventListener('storage', (e) => {
    if (e.key === null || e.key.startsWith(PREFIX)) fn();
  });
}

// The record dropped (the file is deleted, or gone).
export function forget(name) {
  try {
    localStorage.removeItem(PREFIX + name);
  } catch (e) {}
  announce();
}

// ---- This tab's program -----------------------------------------------------

// The program created (or emptied) the file and holds it open. The record
// is written once the lock is held, so that another tab that reads it finds
// the lock taken.
export function opened(name) {
  const f = { expected: null, bytes: 0, told: false, error: null, release: null, closed: false };
  const prev = open.get(name);
  if (prev && prev.release) prev.release();
  open.set(name, f);
  const start = () => {
    if (f.closed) return;
    put(name, { expected: f.expected, bytes: f.bytes, closed: false, complete: false, error: null });
    announce();
  };
  if (!hasLocks) {
    start();
    return;
  }
  navigator.locks
    .request(lockName(name), () => {
      if (f.closed) return undefined;
      start();
      return new Promise((resolve) => {
        f.release = resolve;
      });
    })
    .catch(() => start());
}

// Changes what this tab knows of a file its program has open, and the file's
// record with it while the record is not closed; the other tabs are told.
// The file's entry, or undefined when it is not open here.
function update(name, change) {
  const f = open.get(name);
  if (!f) return f;
  change(f);
  const r = recordOf(name);
  if (r && !r.closed) {
    change(r);
    put(name, r);
    announce();
  }
  return f;
}

// The size the count announced for the file.
export function expected(name, n) {
  update(name, (o) => {
    o.expected = n;
  });
}

// The bytes written so far (the file itself may have been given its whole
// size first); other tabs read them from the record.
export function progress(name, bytes) {
  const f = update(name, (o) => {
    o.bytes = bytes;
  });
  if (f) f.told = true;
}

// The file's size as listed: the bytes written, for a Worker that does not
// tell them.
export function sawSize(name, size) {
  const f = open.get(name);
  if (f && !f.told && size !== null) f.bytes = size;
}

// An open, a write or a close failed.
export function failed(name, op, error) {
  update(name, (o) => {
    o.error = op + ': ' + error;
  });
}

// The program closed the file (or the Worker did at the end): complete only
// when the close went well and the file holds every byte announced.
export function closed(name, bytes, complete) {
  const f = open.get(name);
  const exp = f ? f.expected : null;
  put(name, {
    expected: exp,
    closed: true,
    complete: !!complete && !(f && f.error) && exp !== null && bytes === exp,
    bytes: bytes,
    error: f ? f.error : null,
  });
  if (f) {
    f.closed = true;
    open.delete(name);
    if (f.release) f.release();
  }
  announce();
}

// The program is gone (its end, or the Worker stopped): what it still had
// open stays incomplete, as the record already says.
export function programGone() {
  for (const [name, f] of open) {
    f.closed = true;
    if (f.release) f.release();
    const r = recordOf(name);
    if (r && !r.closed) {
      r.closed = true;
      put(name, r);
    }
  }
  open.clear();
  announce();
}

// This tab's program's entry for the file, or undefined.
export function openHere(name) {
  return open.get(name);
}

// Whether any file this tab's program has open is still short of the size
// announced, with no failure: leaving now would cut it.
export function cutByLeaving() {
  for (const f of open.values()) if (f.expected !== null && !f.error && f.bytes < f.expected) return true;
  return false;
}

// ---- Other tabs -------------------------------------------------------------

// The names of files that another tab's program holds open.
export async function heldElsewhere() {
  const out = new Set();
  if (!hasLocks || !navigator.locks.query) return out;
  try {
    const q = await navigator.locks.query();
    for (const l of q.held || [])
      if (l.name && l.name.startsWith(PREFIX)) {
        const name = l.name.slice(PREFIX.length);
        if (!open.has(name)) out.add(name);
      }
  } catch (e) {}
  return out;
}

const watched = new Set();
// Calls fn once the other tab lets the file go (closed, or the tab gone).
export function whenReleased(name, fn) {
  if (!hasLocks || watched.has(name)) return;
  watched.add(name);
  navigator.locks
    .request(lockName(name), () => undefined)
    .then(
      () => {
        watched.delete(name);
        fn();
      },
      () => watched.delete(name),
    );
}

// The state of a file of `size` bytes (null when it cannot be read).
export function stateOf(name, size, elsewhere) {
  if (open.has(name)) return 'writing';
  if (elsewhere.has(name)) return 'in use';
  const r = recordOf(name);
  if (r && r.closed && r.complete && typeof r.expected === 'number' && size === r.expected) return 'complete';
  return 'incomplete';
}
