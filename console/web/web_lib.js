// SPDX-License-Identifier: MIT
// The Worker's side of the web console, linked into the program with
// --js-library. The page (site/main.js and its modules) draws what web_present posts and
// posts the keyboard's events, which wait in Module.gubEvents (see
// worker_pre.js) until the program reads them; the count files are files of
// the origin-private file system, written through sync access handles.
mergeInto(LibraryManager.library, {
  // Posts the page (4000 bytes) and the cursor to the page.
  web_present: function (page, x, y, visible) {
    postMessage({ t: ToPage.page, page: HEAPU8.slice(page, page + 4000), x: x, y: y, visible: !!visible });
  },

  // Waits until an event is queued or timeout_ms have passed (-1: no limit);
  // returns the events queued. A wait of 0 (long work looking for keys) is
  // a yield to the Worker's event loop, which takes the page's messages
  // posted meanwhile and comes back at once (a timer would be held back to
  // 4 ms once nested). Asyncify's handleSleep on every call: a rewind calls
  // the import again, and an early return would break it.
  web_wait_event__deps: ['$Asyncify'],
  web_wait_event: function (timeout_ms) {
    return Asyncify.handleSleep(function (wakeUp) {
      var q = Module.gubEvents;
      if (q.length > 0) {
        wakeUp(q.length);
        return;
      }
      var timer = 0, woken = false;
      var wake = function () {
        if (woken) return;
        woken = true;
        if (timer) clearTimeout(timer);
        if (Module.gubWaiter === wake) Module.gubWaiter = null;
        wakeUp(q.length);
      };
      Module.gubWaiter = wake;
      if (timeout_ms === 0) {
        if (Module.gubYieldOn) Module.gubYield(wake);
        else wake();
      }
      else if (timeout_ms > 0) timer = setTimeout(wake, timeout_ms);
    });
  },

  // Takes the oldest queued event: its key and code as UTF-8 into the
  // buffers; returns its modifier bits, as the page posted them, with bit 8
  // set, or 0 when none is queued. The bits are web_keys::modifier and bit 8
  // web_keys::event_queued, in console/web/web_keys.h.
  web_next_event: function (key, key_cap, code, code_cap) {
    var e = Module.gubEvents.shift();
    if (!e) return 0;
    stringToUTF8(e.key, key, key_cap);
    stringToUTF8(e.code, code, code_cap);
    return 0x100 | e.mods;
  },

  web_drop_events: function () {
    Module.gubEvents.length = 0;
  },

  // The program ends interrupted (Ctrl+C): told with its status at the exit.
  web_interrupted: function () {
    Module.gubInterrupted = true;
  },

  // Creates or empties the file `name` (UTF-8) in the origin-private file
  // system and opens it for writing; returns its number, or 0 when the name
  // is refused or the file is open elsewhere (another tab of this page).
  // The page is told either way. A name must be one of the directory's own
  // files: neither path separator, nor a name of a directory.
  web_file_open__deps: ['$Asyncify'],
  web_file_open: function (name_ptr) {
    var name = UTF8ToString(name_ptr);
    return Asyncify.handleSleep(function (wakeUp) {
      (async function () {
        if (name === '' || name === '.' || name === '..' || /[\/\\]/.test(name))
          throw new TypeError('no file of this page can have this name');
        var root = await navigator.storage.getDirectory();
        var fh = await root.getFileHandle(name, { create: true });
        var h = await fh.createSyncAccessHandle();
        try {
          h.truncate(0);
        } catch (e) {
          h.close();
          throw e;
        }
        var id = Module.gubNextFile++;
        Module.gubFiles[id] = { handle: h, at: 0, name: name, since: 0, last: 0, sized: 0, failed: false, staged: 0, buffer: null };
        postMessage({ t: ToPage.fileOpen, name: name });
        return id;
      })().then(wakeUp, function (e) {
        Module.gubFileError('open', name, e);
        wakeUp(0);
      });
    });
  },

  // The stream announces the file's whole size, `from` bytes written and
  // `size` to come. The page is told. Where it pays (Module.gubSizeAhead),
  // the file is given that size now, in one call, so that the writes do not
  // grow it step by step; its unwritten rest is cut off again when the
  // writing stops (web_file_release, the close, the end of the program).
  // 1 when the file was sized.
  web_file_reserve: function (id, from, size) {
    var f = Module.gubFiles[id];
    if (!f) return 0;
    f.expected = from + size;
    postMessage({ t: ToPage.fileExpected, name: f.name, expected: f.expected });
    if (!Module.gubSizeAhead || f.sized || size <= 0) return 0;
    try {
      f.handle.truncate(f.expected);
      f.sized = f.expected;
      // From now on the file's size says nothing of the bytes written.
      postMessage({ t: ToPage.fileProgress, name: f.name, bytes: f.at });
      return 1;
    } catch (e) {
      // No room for it (the origin's quota): the writes will say so.
      Module.gubLog('size ahead: ' + e);
      Module.gubCutToWritten(f);
      return 0;
    }
  },

  // Cuts the file back to the bytes written (after a failed write).
  web_file_release: function (id) {
    var f = Module.gubFiles[id];
    if (!f) return;
    f.staged = 0;
    Module.gubCutToWritten(f);
  },

  // Writes `count` pieces (con_piece: a pointer and a size), `total` bytes
  // in all, at the file's end: the origin-private file system is several
  // times faster with writes of a megabyte than with the pieces one by one.
  // Where it pays (Module.gubGather), several batches are gathered in the
  // file's staging buffer and go out as one larger write: when it is full,
  // at the last byte announced (before the program shows the count done),
  // and before the file is closed or the program ends (gubStagedOut), so
  // that the file holds a whole prefix whenever the program stops. 1 when
  // all was written (or staged).
  web_file_write: function (id, pieces, count, total) {
    var f = Module.gubFiles[id];
    if (!f) return 0;
    if (!f.since) f.since = performance.now();
    var gather = Module.gubGather;
    if (f.staged && f.staged + total > gather && !Module.gubStagedOut(f)) return 0;
    if (count === 1 && !f.staged && (total >= gather || f.at + total === f.expected)) {
      // One piece (a batch copied whole) that would fill the buffer:
      // written from where it is.
      var at = HEAPU32[pieces >> 2];
      return Module.gubWriteOut(f, HEAPU8.subarray(at, at + total)) ? 1 : 0;
    }
    var size = Math.max(gather, total);
    if (!f.buffer || f.buffer.length < size) {
      var bigger = new Uint8Array(size);
      if (f.staged) bigger.set(f.buffer.subarray(0, f.staged));
      f.buffer = bigger;
    }
    var off = f.staged;
    for (var i = 0; i < count; ++i) {
      var p = HEAPU32[(pieces >> 2) + 2 * i];
      var n = HEAPU32[(pieces >> 2) + 2 * i + 1];
      f.buffer.set(HEAPU8.subarray(p, p + n), off);
      off += n;
    }
    f.staged = off;
    if (f.staged < gather && f.at + f.staged !== f.expected) return 1;
    return Module.gubStagedOut(f) ? 1 : 0;
  },

  // Flushes and closes the file; 1 when that went well. The page is told,
  // so that its list of files shows the new one, whether it is complete
  // (closed well, every write gone well, every byte announced written), with the time the writes
  // took from the first to the last and the time of the close (for the
  // benchmark: the close comes only after the menu's answer).
  web_file_close: function (id) {
    var f = Module.gubFiles[id];
    if (!f) return 0;
    delete Module.gubFiles[id];
    var t0 = performance.now();
    var ok = Module.gubStagedOut(f);
    ok = Module.gubCutToWritten(f) && ok;
    try {
      f.handle.flush();
    } catch (e) {
      if (ok) Module.gubFileError('close', f.name, e);
      ok = false;
    }
    try {
      f.handle.close();
    } catch (e) {
      if (ok) Module.gubFileError('close', f.name, e);
      ok = false;
    }
    var written = f.since ? f.last - f.since : 0;
    postMessage({ t: ToPage.fileClosed, name: f.name, bytes: f.at, ms: written + performance.now() - t0, complete: ok && Module.gubWhole(f, false) });
    return ok ? 1 : 0;
  },
});
