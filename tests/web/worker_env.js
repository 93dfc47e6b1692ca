// SPDX-License-Identifier: MIT
// The program's Worker scripts in node, without a browser or the program:
// web_lib.js written out as emscripten writes a JS library (each import the
// text of its function, each helper member by member, the postsets after
// them), after the site's protocol with its `export`s dropped and
// worker_pre.js, as web.cmake puts them together, in a context of their
// own. What the browser and the program would give them is faked: the
// heap, Asyncify's sleeps, the origin-private file system, the clock, the
// timers, postMessage.
'use strict';

const fs = require('fs');
const path = require('path');
const vm = require('vm');

const ROOT = path.resolve(__dirname, '..', '..');
const WEB = path.join(ROOT, 'console', 'web');

// The library's items as emscripten's compiler sees them (its mergeInto and
// autoAddDeps, from its library.js).
function libraryItems(file) {
  const library = {};
  const compiler = {
    LibraryManager: { library },
    mergeInto: (into, items) => Object.assign(into, items),
    autoAddDeps: (items, name) => {
      for (const item in items) {
        if (item.endsWith('__deps')) continue;
        (items[item + '__deps'] = items[item + '__deps'] || []).push(name);
      }
    },
  };
  vm.runInNewContext(fs.readFileSync(file, 'utf8'), compiler, { filename: file });
  return library;
}

// emscripten's stringifyWithFunctions (jsifier.js): functions as their
// text, other values as JSON.
function stringify(v) {
  if (typeof v === 'function') return v.toString();
  if (v === null || typeof v !== 'object') return JSON.stringify(v);
  if (Array.isArray(v)) return '[' + v.map(stringify).join(',') + ']';
  return (
    '{' +
    Object.keys(v)
      .map((k) => JSON.stringify(k) + ':' + stringify(v[k]))
      .join(',') +
    '}'
  );
}

// The library as emscripten writes it into gub.js.
function libraryText(library) {
  const out = [];
  const postsets = [];
  for (const [key, item] of Object.entries(library)) {
    if (/__(deps|postset|sig|proxy)$/.test(key)) continue;
    const name = key.startsWith('$') ? key.slice(1) : '_' + key;
    if (typeof item === 'function')
      out.push(item.toString().replace(/function(?:\s+([^(]+))?\s*\(/, 'function ' + name + '('));
    else out.push('var ' + name + ' = ' + stringify(item) + ';');
    if (library[key + '__postset']) postsets.push(library[key + '__postset']);
  }
  return out.concat(postsets).join('\n');
}

// A sync access handle over bytes in memory: `room` bytes at most (a quota;
// beyond it a write or a truncate throws), and a log of the calls.
class FakeHandle {
  constructor(room = Infinity) {
    this.bytes = new Uint8Array(0);
    this.room = room;
    this.calls = [];
    this.closed = false;
    this.fail = {}; // step name -> error to throw (flush, close, truncate)
  }

  grow(n) {
    if (n > this.room) throw Object.assign(new Error('no room'), { name: 'QuotaExceededError' });
    if (n > this.bytes.length) {
      const b = new Uint8Array(n);
      b.set(this.bytes);
      this.bytes = b;
    }
  }

  write(data, { at }) {
    this.calls.push(['write', at, data.length]);
    const n = Math.min(data.length, Math.max(0, this.room - at));
    if (n === 0) throw Object.assign(new Error('no room'), { name: 'QuotaExceededError' });
    this.grow(at + n);
    this.bytes.set(data.subarray(0, n), at);
    return n;
  }

  truncate(n) {
    this.calls.push(['truncate', n]);
    if (this.fail.truncate) throw this.fail.truncate;
    this.grow(n);
    this.bytes = this.bytes.slice(0, n);
  }

  flush() {
    this.calls.push(['flush']);
    if (this.fail.flush) throw this.fail.flush;
  }

  close() {
    this.calls.push(['close']);
    this.closed = true;
    if (this.fail.close) throw this.fail.close;
  }
}

// A Worker: its scripts loaded in a fresh context; `userAgent` chooses the
// engine (CountFiles.forEngine). Returns the context's globals, and:
//   posted: the messages posted to the page;
//   handles: name -> FakeHandle of each file opened (room: bytes a file may
//     hold; inUse: names another tab holds);
//   clock: the time CountFiles.now reads (set it);
//   timers: the timeouts set, [{ms, fn, cleared}];
//   heap helpers: put(bytes) -> its address; str(s) -> a UTF-8 C string;
//   pieces(list of Uint8Array) -> the address of con_piece pairs;
//   call(name, ...args): an import, awaited when it sleeps.
function worker({ userAgent = 'Mozilla/5.0 Chrome/120.0', room = Infinity, inUse = [] } = {}) {
  const posted = [];
  const handles = {};
  const timers = [];
  const listeners = {};
  const heapBuffer = new ArrayBuffer(64 << 20);
  let top = 1024;
  const env = {
    posted,
    handles,
    timers,
    clock: 0,
    Module: {},
    HEAPU8: new Uint8Array(heapBuffer),
    HEAPU32: new Uint32Array(heapBuffer),
    MessageChannel,
    TextEncoder,
    console,
    postMessage: (m) => posted.push(m),
    err: (s) => posted.push({ t: 'err', text: String(s) }),
    setTimeout: (fn, ms) => timers.push({ ms, fn, cleared: false }),
    clearTimeout: (id) => {
      if (timers[id - 1]) timers[id - 1].cleared = true;
    },
    performance: { now: () => env.clock },
    navigator: {
      userAgent,
      storage: {
        getDirectory: async () => ({
          getFileHandle: async (name) => ({
            createSyncAccessHandle: async () => {
              if (inUse.includes(name))
                throw Object.assign(new Error('the file is open elsewhere'), { name: 'NoModificationAllowedError' });
              handles[name] = new FakeHandle(room);
              return handles[name];
            },
          }),
        }),
      },
    },
    self: {
      addEventListener: (kind, fn) => (listeners[kind] = listeners[kind] || []).push(fn),
    },
    UTF8ToString: (p) => {
      let end = p;
      while (env.HEAPU8[end]) ++end;
      return Buffer.from(env.HEAPU8.subarray(p, end)).toString('utf8');
    },
    stringToUTF8: (s, p, cap) => {
      const b = Buffer.from(s, 'utf8').subarray(0, cap - 1);
      env.HEAPU8.set(b, p);
      env.HEAPU8[p + b.length] = 0;
    },
    // Asyncify's handleSleep: the import's result, a promise when it slept.
    Asyncify: {
      handleSleep: (start) => {
        let woken = false;
        let value;
        let resolve = null;
        start((v) => {
          woken = true;
          value = v;
          if (resolve) resolve(v);
        });
        return woken ? value : new Promise((r) => (resolve = r));
      },
    },
  };
  env.put = (bytes) => {
    const at = top;
    env.HEAPU8.set(bytes, at);
    top += bytes.length + 8 - (bytes.length % 8);
    return at;
  };
  env.str = (s) => env.put(Buffer.concat([Buffer.from(s, 'utf8'), Buffer.from([0])]));
  env.pieces = (list) => {
    const at = env.put(new Uint8Array(8 * list.length));
    list.forEach((b, i) => {
      env.HEAPU32[(at >> 2) + 2 * i] = env.put(b);
      env.HEAPU32[(at >> 2) + 2 * i + 1] = b.length;
    });
    return at;
  };
  // The messages of the page to the Worker.
  env.fromPage = (data) => (listeners.message || []).forEach((fn) => fn({ data }));
  env.fire = (kind, e) => (listeners[kind] || []).forEach((fn) => fn(e));
  env.call = (name, ...args) => env['_' + name](...args);
  env.messages = (...kinds) => posted.filter((m) => kinds.includes(m.t));

  const ctx = vm.createContext(env);
  const protocol = fs.readFileSync(path.join(WEB, 'site', 'protocol.js'), 'utf8').replace(/(^|\n)export /g, '$1');
  // A script's top-level const stays its own: the tests reach the kinds
  // through these.
  const expose = '\nglobalThis.ToPage = ToPage; globalThis.ToWorker = ToWorker;';
  vm.runInContext(protocol + expose, ctx, { filename: 'protocol_pre.js' });
  vm.runInContext(fs.readFileSync(path.join(WEB, 'worker_pre.js'), 'utf8'), ctx, { filename: 'worker_pre.js' });
  const lib = libraryText(libraryItems(path.join(WEB, 'web_lib.js')));
  vm.runInContext(lib, ctx, { filename: 'web_lib.js (as written out)' });
  return env;
}

module.exports = { worker, FakeHandle, libraryItems, libraryText };
