// SPDX-License-Identifier: MIT
// The Worker's side of the web console, linked into the program with
// --js-library: the imports console/web/web_imports.h declares, each a thin
// adapter over one of two helpers. PageEvents holds the page's key events
// until the program reads them, and the program's waits for them;
// CountFiles holds the count files the program has open, files of the
// origin-private file system written through sync access handles. What they
// tell the page is in site/protocol.js (taken in before this, with
// worker_pre.js).
//
// Emscripten writes this library out item by item: an import is taken as
// the text of its `function` expression (renamed by rewriting `function (`,
// so no arrow function or method there), a helper member by member (each
// function's own text, each value as JSON: no method shorthand, no Map, and
// nothing of this file's own scope is in sight at run time; the helpers
// name each other and themselves by their global names). Nor destructuring
// declarations (const {a} = b, const [a] = b): emscripten's optimizer here
// (3.1.6) takes their names for unused and drops them.

const LibraryPageEvents = {
  $PageEvents: {
    // The events queued, oldest first: {key, code, mods} as the page posted
    // them (protocol.js: key).
    queue: [],
    // The wake of the program's wait (web_wait_event), while it waits.
    waiter: null,
    // The yields waiting for the page's messages to be taken (see
    // afterMessages), and the channel they go through.
    yields: [],
    channel: null,

    key: (e) => {
      PageEvents.queue.push({ key: e.key, code: e.code, mods: e.mods });
      PageEvents.wake();
    },

    // A paste, as a terminal's bracketed paste types it: its characters up
    // to its first line end, which it never presses (nor anything after
    // it); a Tab is the Tab key, other control characters are left out. All
    // of it is queued at once, so that a flush of the keys (the welcome's,
    // the size note's) throws it away whole.
    paste: (text) => {
      const line = String(text).split(/\r|\n/)[0];
      for (const ch of line) {
        if (ch === '\t') PageEvents.queue.push({ key: 'Tab', code: '', mods: 0 });
        else if (ch >= ' ' && ch !== '\x7f') PageEvents.queue.push({ key: ch, code: '', mods: 0 });
      }
      PageEvents.wake();
    },

    wake: () => {
      if (PageEvents.waiter) PageEvents.waiter();
    },

    // Calls wakeUp with the number of events queued once one is queued or
    // timeout_ms have passed (-1: no limit). A wait of 0 (long work looking
    // for keys) is a yield to the Worker's event loop, which takes the
    // page's messages posted meanwhile and comes back at once (a timer
    // would be held back to 4 ms once nested).
    wait: (timeout_ms, wakeUp) => {
      const q = PageEvents.queue;
      if (q.length > 0) {
        wakeUp(q.length);
        return;
      }
      let timer = 0;
      let woken = false;
      const wake = () => {
        if (woken) return;
        woken = true;
        if (timer) clearTimeout(timer);
        if (PageEvents.waiter === wake) PageEvents.waiter = null;
        wakeUp(q.length);
      };
      PageEvents.waiter = wake;
      if (timeout_ms === 0) PageEvents.afterMessages(wake);
      else if (timeout_ms > 0) timer = setTimeout(wake, timeout_ms);
    },

    // Calls fn once the messages already queued for this Worker have been
    // taken: a message to itself queues behind them.
    afterMessages: (fn) => {
      if (!PageEvents.channel) {
        PageEvents.channel = new MessageChannel();
        PageEvents.channel.port1.onmessage = () => {
          const next = PageEvents.yields.shift();
          if (next) next();
        };
      }
      PageEvents.yields.push(fn);
      PageEvents.channel.port2.postMessage(0);
    },
  },

  // Posts the page (the console's cells, `bytes` of them) and the cursor.
  web_present: function (page, bytes, x, y, visible) {
    postMessage({ t: ToPage.page, page: HEAPU8.slice(page, page + bytes), x, y, visible: !!visible });
  },

  // Asyncify's handleSleep on every call: a rewind calls the import again,
  // and an early return would break it.
  web_wait_event__deps: ['$Asyncify'],
  web_wait_event: function (timeout_ms) {
    return Asyncify.handleSleep((wakeUp) => PageEvents.wait(timeout_ms, wakeUp));
  },

  // Takes the oldest queued event: its key and code as UTF-8 into the
  // buffers; returns its modifier bits, as the page posted them, with bit 8
  // set, or 0 when none is queued. The bits are web_keys::modifier and bit 8
  // web_keys::event_queued, in console/web/web_keys.h (worker.test.js
  // holds the bit to the header).
  web_next_event: function (key, key_cap, code, code_cap) {
    const e = PageEvents.queue.shift();
    if (!e) return 0;
    stringToUTF8(e.key, key, key_cap);
    stringToUTF8(e.code, code, code_cap);
    return 0x100 | e.mods;
  },

  web_drop_events: function () {
    PageEvents.queue.length = 0;
  },

  // The program ends interrupted (Ctrl+C): told with its status at the exit
  // (worker_pre.js).
  web_interrupted: function () {
    Module.gubInterrupted = true;
  },
};
autoAddDeps(LibraryPageEvents, '$PageEvents');
mergeInto(LibraryManager.library, LibraryPageEvents);

const LibraryCountFiles = {
  $CountFiles__postset: 'CountFiles.forEngine(navigator.userAgent);',
  $CountFiles: {
    // The files open, by number; each record is made whole in add.
    files: {},
    next: 1,
    // Whether a file is given its whole size before the first write
    // (reserve), and how many bytes of batches it gathers before one write
    // (0: each batch is one write): see forEngine.
    sizeAhead: false,
    gather: 0,
    // The clock of the messages' rhythm, in ms; a test sets its own.
    now: () => performance.now(),
    // How often the page is told the bytes written, at most, in ms.
    tellEvery: 250,

    // The choices that paid in one engine and not the other (make
    // bench-web). Sized ahead: in Firefox the largest count took 5-20 %
    // less time so; in Chromium it made no difference, and a file sized
    // ahead keeps its zeros past the bytes written when the Worker is ended
    // in the middle (a reload, a closed tab). Gathered: in Firefox writes of
    // 4 MiB took less time than writes of 1 MiB; in Chromium they were no
    // faster in a warm profile and much slower in a fresh one.
    forEngine: (userAgent) => {
      const firefox = /\bFirefox\//.test(userAgent);
      CountFiles.sizeAhead = firefox;
      CountFiles.gather = firefox ? 4 << 20 : 0;
    },

    // Creates or empties the file `name` and opens it for writing; settles
    // with its number, or fails when the name is refused or the file is
    // open elsewhere (another tab of this page). A name must be one of the
    // directory's own files: neither path separator, nor a name of a
    // directory.
    open: async (name) => {
      if (name === '' || name === '.' || name === '..' || /[/\\]/.test(name))
        throw new TypeError('no file of this page can have this name');
      const root = await navigator.storage.getDirectory();
      const handle = await (await root.getFileHandle(name, { create: true })).createSyncAccessHandle();
      try {
        handle.truncate(0);
      } catch (e) {
        handle.close();
        throw e;
      }
      return CountFiles.add(name, handle);
    },

    // The record of a file just opened, and its number; the page is told.
    add: (name, handle) => {
      const id = CountFiles.next++;
      CountFiles.files[id] = {
        name,
        handle,
        bytes: 0, // written, from the start: where the next write goes
        expected: null, // the whole size, once the count announces it
        sized: 0, // the size it was given ahead, until cut back
        staged: 0, // bytes gathered in buffer, not written yet
        buffer: null,
        failed: false, // a write failed: nothing more is written
        error: null, // the first failure the page was told of
        toldAt: 0, // when the page was last told the bytes written
      };
      postMessage({ t: ToPage.fileOpen, name });
      return id;
    },

    // Tells the page (and its log) why an operation on the file `name`
    // failed; the reason, in words.
    report: (name, op, e) => {
      const error = e && e.name ? e.name + ': ' + e.message : String(e);
      err(op + ' ' + name + ': ' + error);
      postMessage({ t: ToPage.fileError, op, name, error });
      return error;
    },

    // An operation on an open file failed: the page is told, and the file
    // is no longer whole.
    fail: (f, op, e) => {
      const error = CountFiles.report(f.name, op, e);
      if (!f.error) f.error = op + ': ' + error;
    },

    // Whether the file holds its whole count: its size announced, every
    // byte of it written, nothing failed. Told to the page with the close
    // (file-closed's complete), and decided here alone.
    whole: (f) => !f.error && f.expected !== null && f.bytes === f.expected,

    // The stream announces the file's whole size, `from` bytes written and
    // `size` to come. The page is told. Where it pays (sizeAhead), the file
    // is given that size now, in one call, so that the writes do not grow
    // it step by step; its unwritten rest is cut off again when the writing
    // stops (release, the close, the end of the program). True when the
    // file was sized.
    reserve: (f, from, size) => {
      f.expected = from + size;
      postMessage({ t: ToPage.fileExpected, name: f.name, expected: f.expected });
      if (!CountFiles.sizeAhead || f.sized || size <= 0) return false;
      try {
        f.handle.truncate(f.expected);
      } catch (e) {
        // No room for it (the origin's quota): the writes will say so.
        err('size ahead: ' + e);
        return false;
      }
      f.sized = f.expected;
      // From now on the file's size says nothing of the bytes written.
      CountFiles.tell(f);
      return true;
    },

    // After a failed write: nothing stays gathered, and the file is cut
    // back to the bytes written.
    release: (f) => {
      f.staged = 0;
      CountFiles.cutToWritten(f);
    },

    // Writes the pieces (Uint8Arrays, `total` bytes in all) at the file's
    // end: the origin-private file system is several times faster with
    // writes of a megabyte than with the pieces one by one. Where it pays
    // (gather), several batches are gathered in the file's buffer and go
    // out as one larger write: when it is full, at the last byte announced
    // (before the program shows the count done), and before the file is
    // closed or the program ends (stagedOut), so that the file holds a
    // whole prefix whenever the program stops. True when all was written
    // (or gathered).
    write: (f, pieces, total) => {
      const gather = CountFiles.gather;
      if (f.staged && f.staged + total > gather && !CountFiles.stagedOut(f)) return false;
      if (pieces.length === 1 && !f.staged && (total >= gather || f.bytes + total === f.expected)) {
        // One piece (a batch copied whole) that would fill the buffer:
        // written from where it is.
        return CountFiles.writeOut(f, pieces[0]);
      }
      const size = Math.max(gather, total);
      if (!f.buffer || f.buffer.length < size) {
        const bigger = new Uint8Array(size);
        if (f.staged) bigger.set(f.buffer.subarray(0, f.staged));
        f.buffer = bigger;
      }
      for (const p of pieces) {
        f.buffer.set(p, f.staged);
        f.staged += p.length;
      }
      if (f.staged < gather && f.bytes + f.staged !== f.expected) return true;
      return CountFiles.stagedOut(f);
    },

    // Writes data at the file's end; false (the page told why) when that
    // failed.
    writeOut: (f, data) => {
      try {
        for (let done = 0; done < data.length;) {
          const w = f.handle.write(done ? data.subarray(done) : data, { at: f.bytes });
          if (w <= 0) throw new Error('the file took no more bytes');
          done += w;
          f.bytes += w;
        }
      } catch (e) {
        // No room (the origin's quota, the disk, a private window's storage).
        f.failed = true;
        CountFiles.fail(f, 'write', e);
        return false;
      }
      // The page is told the bytes written, a few times a second and at the
      // last one announced: the file's own size says nothing of them once
      // it is sized ahead.
      if (CountFiles.now() - f.toldAt >= CountFiles.tellEvery || f.bytes === f.expected) CountFiles.tell(f);
      return true;
    },

    tell: (f) => {
      f.toldAt = CountFiles.now();
      postMessage({ t: ToPage.fileProgress, name: f.name, bytes: f.bytes });
    },

    // Writes what the file has gathered, if anything.
    stagedOut: (f) => {
      const n = f.staged;
      f.staged = 0;
      return !n || CountFiles.writeOut(f, f.buffer.subarray(0, n));
    },

    // Cuts a file sized ahead back to the bytes written; false when that
    // failed.
    cutToWritten: (f) => {
      const sized = f.sized;
      f.sized = 0;
      if (!sized || sized === f.bytes) return true;
      try {
        f.handle.truncate(f.bytes);
        return true;
      } catch (e) {
        CountFiles.fail(f, 'close', e);
        return false;
      }
    },

    // Writes what is gathered, flushes and closes the file; true when that
    // went well. The page is told, so that its list of files shows the new
    // one, and whether it is whole.
    close: (id) => {
      const f = CountFiles.files[id];
      if (!f) return false;
      delete CountFiles.files[id];
      let ok = CountFiles.stagedOut(f);
      ok = CountFiles.cutToWritten(f) && ok;
      for (const step of ['flush', 'close']) {
        try {
          f.handle[step]();
        } catch (e) {
          if (ok) CountFiles.fail(f, 'close', e);
          ok = false;
        }
      }
      postMessage({ t: ToPage.fileClosed, name: f.name, bytes: f.bytes, complete: ok && CountFiles.whole(f) });
      return ok;
    },

    // Files still open at the end (an interrupt, a failure path that ends
    // the program without closing its stream) get what they had gathered,
    // are cut back to what was written and closed, so that the page can
    // read them at once: incomplete unless every byte announced was written
    // (an interrupt at the menu after the count). Not flushed: what was
    // written is the system's already, and the end comes at once.
    closeAll: () => {
      for (const f of Object.values(CountFiles.files)) {
        if (!f.failed) CountFiles.stagedOut(f);
        CountFiles.cutToWritten(f);
        try {
          f.handle.close();
        } catch (e) {
          // Closed already, or gone with the origin's storage.
        }
        postMessage({ t: ToPage.fileClosed, name: f.name, bytes: f.bytes, complete: CountFiles.whole(f) });
      }
      CountFiles.files = {};
    },
  },

  // The file `name` (UTF-8) created or emptied and open for writing: its
  // number, or 0 when it could not be (the page is told why).
  web_file_open__deps: ['$Asyncify'],
  web_file_open: function (name_ptr) {
    const name = UTF8ToString(name_ptr);
    return Asyncify.handleSleep((wakeUp) => {
      CountFiles.open(name).then(wakeUp, (e) => {
        CountFiles.report(name, 'open', e);
        wakeUp(0);
      });
    });
  },

  // 1 when the file was sized ahead.
  web_file_reserve: function (id, from, size) {
    const f = CountFiles.files[id];
    return f && CountFiles.reserve(f, from, size) ? 1 : 0;
  },

  web_file_release: function (id) {
    const f = CountFiles.files[id];
    if (f) CountFiles.release(f);
  },

  // `count` pieces (con_piece: a 32-bit pointer and size each), `total`
  // bytes in all; 1 when all was written (or gathered).
  web_file_write: function (id, pieces, count, total) {
    const f = CountFiles.files[id];
    if (!f) return 0;
    const views = [];
    for (let i = 0; i < count; ++i) {
      const at = HEAPU32[(pieces >> 2) + 2 * i];
      views.push(HEAPU8.subarray(at, at + HEAPU32[(pieces >> 2) + 2 * i + 1]));
    }
    return CountFiles.write(f, views, total) ? 1 : 0;
  },

  // 1 when the file was written out, flushed and closed well.
  web_file_close: function (id) {
    return CountFiles.close(id) ? 1 : 0;
  },
};
autoAddDeps(LibraryCountFiles, '$CountFiles');
mergeInto(LibraryManager.library, LibraryCountFiles);
