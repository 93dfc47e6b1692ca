// SPDX-License-Identifier: MIT
// The Worker's set-up before the program starts (--pre-js): the queue of key
// events from the page, the count files' table, and the report of the end.
Module.gubEvents = [];
Module.gubWaiter = null;
Module.gubInterrupted = false;
Module.gubFiles = {};
Module.gubNextFile = 1;
Module.gubLog = function (s) {
  postMessage({ t: 'log', text: String(s) });
};

self.addEventListener('message', function (m) {
  var d = m.data;
  if (d.t === 'key') {
    Module.gubEvents.push(d);
    if (Module.gubWaiter) Module.gubWaiter();
  } else if (d.t === 'limit') {
    gubLimit(d.name, d.bytes);
  }
});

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

// Files still open at the end (a failure path or an interrupt ends the
// program without closing its stream) are closed, so that the page can read
// them at once: incomplete unless every byte announced was written (an
// interrupt at the menu after the count).
function gubCloseAll() {
  for (var id in Module.gubFiles) {
    var f = Module.gubFiles[id];
    try {
      f.handle.flush();
      f.handle.close();
    } catch (e) {}
    postMessage({ t: 'files', name: f.name, bytes: f.at, ms: 0, complete: !f.failed && f.expected !== undefined && f.at === f.expected });
  }
  Module.gubFiles = {};
}

Module.onExit = function (status) {
  gubCloseAll();
  postMessage({ t: 'end', status: status, interrupted: Module.gubInterrupted });
};
Module.onAbort = function (what) {
  gubCloseAll();
  postMessage({ t: 'end', status: null, interrupted: false, error: String(what) });
};
Module.print = function (s) {
  postMessage({ t: 'log', text: s });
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
