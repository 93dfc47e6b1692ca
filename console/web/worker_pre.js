// SPDX-License-Identifier: MIT
// The Worker's set-up before the program starts (--pre-js): the queue of key
// events from the page, the count files' table, and the report of the end.
Module.gubEvents = [];
Module.gubWaiter = null;
Module.gubInterrupted = false;
Module.gubFiles = {};
Module.gubNextFile = 1;
Module.gubLog = function (s) {
  postMessage({ t: ToPage.log, text: String(s) });
};

// A failed open, write or close, for the page to tell why the program ended
// with status 1.
Module.gubFileError = function (op, name, e) {
  var error = e && e.name ? e.name + ': ' + e.message : String(e);
  Module.gubLog(op + ' ' + name + ': ' + error);
  postMessage({ t: ToPage.fileError, op: op, name: name, error: error });
};

// Where a choice below paid in one engine and not the other (make bench).
var gubFirefox = /\bFirefox\//.test(navigator.userAgent);

// Whether a count file is given its whole size before the first write
// (web_file_reserve): where that pays. In Firefox the largest count took
// 5-20 % less time so (make bench); in Chromium it made no difference, and
// a file sized ahead keeps its zeros past the bytes written when the Worker
// is ended in the middle (a reload, a closed tab).
Module.gubSizeAhead = gubFirefox;

// How many bytes of batches a count file gathers before one write
// (web_file_write); 0: each batch is one write. In Firefox writes of 4 MiB
// took less time than writes of 1 MiB; in Chromium they were no faster in
// a warm profile and much slower in a fresh one (make bench).
Module.gubGather = gubFirefox ? 4 << 20 : 0;

// Writes data at the file's end; false (the page told why) when that failed.
Module.gubWriteOut = function (f, data) {
  try {
    var done = 0, total = data.length;
    while (done < total) {
      var w = f.handle.write(done ? data.subarray(done) : data, { at: f.at });
      if (w <= 0) throw new Error('the file took no more bytes');
      done += w;
      f.at += w;
    }
  } catch (e) {
    // No room (the origin's quota, the disk, a private window's storage).
    f.failed = true;
    Module.gubFileError('write', f.name, e);
    return false;
  }
  f.last = performance.now();
  // The page is told the bytes written, a few times a second and at the
  // last one announced: the file's own size says nothing of them once it
  // is sized ahead.
  if (f.last - (f.told || 0) >= 250 || f.at === f.expected) {
    f.told = f.last;
    postMessage({ t: ToPage.fileProgress, name: f.name, bytes: f.at });
  }
  return true;
};

// Writes what the file has gathered in its staging buffer, if anything.
Module.gubStagedOut = function (f) {
  var n = f.staged;
  f.staged = 0;
  return !n || Module.gubWriteOut(f, f.buffer.subarray(0, n));
};

// Cuts a file sized ahead back to the bytes written; false when that failed.
Module.gubCutToWritten = function (f) {
  var sized = f.sized;
  f.sized = 0;
  if (!sized || sized === f.at) return true;
  try {
    f.handle.truncate(f.at);
    return true;
  } catch (e) {
    Module.gubFileError('close', f.name, e);
    return false;
  }
};

// Whether a file holds its whole count: every byte announced written (if any
// was announced; at the end of the program, some must have been), no write
// failed.
Module.gubWhole = function (f, announced) {
  return !f.failed && (f.expected === undefined ? !announced : f.at === f.expected);
};

// A yield to the event loop: fn runs once the messages already queued for
// this Worker have been taken (a message to itself queues behind them).
var gubYields = [];
var gubChannel = new MessageChannel();
gubChannel.port1.onmessage = function () {
  var fn = gubYields.shift();
  if (fn) fn();
};
Module.gubYieldOn = true;
Module.gubYield = function (fn) {
  gubYields.push(fn);
  gubChannel.port2.postMessage(0);
};

self.addEventListener('message', function (m) {
  var d = m.data;
  if (d.t === ToWorker.key) {
    Module.gubEvents.push(d);
    if (Module.gubWaiter) Module.gubWaiter();
  } else if (d.t === ToWorker.paste) {
    gubPaste(d.text);
  } else if (d.t === 'limit') {
    gubLimit(d.name, d.bytes);
  } else if (d.t === 'size-ahead') {
    Module.gubSizeAhead = !!d.on;  // for the benchmark
  } else if (d.t === 'gather') {
    Module.gubGather = d.bytes;  // for the benchmark
  } else if (d.t === 'yield') {
    Module.gubYieldOn = !!d.on;  // for the benchmark: the cost of the yields
  }
});

// A paste, as a terminal's bracketed paste types it: its characters up to
// its first line end, which it never presses (nor anything after it); a Tab
// is the Tab key, other control characters are left out. All of it is
// queued at once, so that a flush of the keys (the welcome's, the size
// note's) throws it away whole.
function gubPaste(text) {
  var line = String(text).split(/\r|\n/)[0];
  for (var ch of line) {
    if (ch === '\t') Module.gubEvents.push({ key: 'Tab', code: '', mods: 0 });
    else if (ch >= ' ' && ch !== '\x7f') Module.gubEvents.push({ key: ch, code: '', mods: 0 });
  }
  if (Module.gubWaiter) Module.gubWaiter();
}

// The benchmark's yardstick: what this Worker writes to the origin-private
// file system with a ready buffer of the program's batch size (1 MiB) in a
// loop, timed as the program's writes are, from the first write to the end
// of the close. Runs while the program waits for a key.
async function gubLimit(name, bytes) {
  var root = await navigator.storage.getDirectory();
  var h = await (await root.getFileHandle(name, { create: true })).createSyncAccessHandle();
  h.truncate(0);
  var buf = new Uint8Array(1 << 20).fill(120);
  var t0 = performance.now(), at = 0, ok = true;
  try {
    while (at < bytes) {
      var n = Math.min(buf.length, bytes - at);
      at += h.write(n === buf.length ? buf : buf.subarray(0, n), { at: at });
    }
    h.flush();
  } catch (e) {
    ok = false;
  }
  h.close();
  postMessage({ t: 'limit', name: name, bytes: at, ms: ok ? performance.now() - t0 : -1 });
}

// Files still open at the end (an interrupt, a failure path that ends the
// program without closing its stream) get what they had gathered, are cut
// back to what was written and closed, so that the page can read them at
// once: incomplete unless every byte announced was written (an interrupt at
// the menu after the count). Not flushed: what was written is the system's
// already, and the end comes at once.
function gubCloseAll() {
  for (var id in Module.gubFiles) {
    var f = Module.gubFiles[id];
    if (!f.failed) Module.gubStagedOut(f);
    Module.gubCutToWritten(f);
    try {
      f.handle.close();
    } catch (e) {}
    postMessage({ t: ToPage.fileClosed, name: f.name, bytes: f.at, ms: f.since ? f.last - f.since : 0, complete: Module.gubWhole(f, true) });
  }
  Module.gubFiles = {};
}

Module.onExit = function (status) {
  gubCloseAll();
  postMessage({ t: ToPage.end, status: status, interrupted: Module.gubInterrupted });
};
Module.onAbort = function (what) {
  gubCloseAll();
  postMessage({ t: ToPage.end, status: null, interrupted: false, error: String(what) });
};
Module.print = function (s) {
  postMessage({ t: ToPage.log, text: s });
};
Module.printErr = Module.print;

// exit() ends the program by throwing ExitStatus, which would show as an
// uncaught error in the Worker: it is the normal end.
self.addEventListener('error', function (e) {
  if (e.message && e.message.indexOf('ExitStatus') >= 0) e.preventDefault();
});
self.addEventListener('unhandledrejection', function (e) {
  if (e.reason && e.reason.name === 'ExitStatus') e.preventDefault();
});
