// SPDX-License-Identifier: MIT
// The program's Worker scripts in node, without a browser or the program:
// the site's protocol with its `export`s dropped, worker_pre.js, and
// web_lib.js's imports and helpers as globals, in that order, as web.cmake
// and emscripten put them together, in a context of their own. What the
// browser and the program would give them is faked: the heap, Asyncify's
// sleeps, the origin-private file system, the clock, the timers,
// postMessage.
//
// The scripts run from their own files, so that their lines are those a
// coverage report counts. What emscripten does to a library on the way is
// checked instead (checkLibrary): that it can write each item out as it
// does, and that nothing of the file's own scope, which it does not carry
// over, is needed.
'use strict';

const fs = require('fs');
const path = require('path');
const vm = require('vm');

const ROOT = path.resolve(__dirname, '..', '..');
const WEB = path.join(ROOT, 'console', 'web');

// The compiler's functions for its libraries (as in emscripten's
// library.js): mergeInto adds the items to `library`.
function compilerOf(library) {
  return {
    LibraryManager: { library },
    mergeInto: (into, items) => Object.assign(into, items),
    autoAddDeps: (items, name) => {
      for (const item in items) {
        if (item.endsWith('__deps')) continue;
        (items[item + '__deps'] = items[item + '__deps'] || []).push(name);
      }
    },
  };
}

// The library's items as emscripten's compiler sees them.
function libraryItems(file) {
  const library = {};
  vm.runInNewContext(fs.readFileSync(file, 'utf8'), compilerOf(library), { filename: file });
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

// Whether v is a plain object or array (of the library's own realm, so by
// its constructor's name), and so all of its contents.
const plain = (v) => v && typeof v === 'object' && ['Object', 'Array'].includes(v.constructor && v.constructor.name);
const plainAll = (v) => v === null || typeof v !== 'object' || (plain(v) && Object.values(v).every(plainAll));

// What emscripten (3.1.6, Debian's) needs of a library and of the scripts
// before it; throws on the first thing it would not take.
function checkLibrary(file) {
  const text = fs.readFileSync(file, 'utf8');
  const library = libraryItems(file);
  // Only the Library tables at the top: the file's own scope is not in gub.js.
  for (const m of text.matchAll(/^(?:const|let|var|function|class)\s+([\w$]+)/gm))
    if (!m[1].startsWith('Library')) throw new Error(file + ': ' + m[1] + ' at the top is not carried over');
  for (const [key, item] of Object.entries(library)) {
    if (/__(deps|postset|sig|proxy)$/.test(key)) continue;
    if (typeof item === 'function') {
      if (!/^function\s*\(/.test(item.toString())) throw new Error(key + ': an import must be a function expression');
    } else if (plain(item)) {
      for (const [member, v] of Object.entries(item)) {
        if (typeof v === 'function') continue;
        if (JSON.stringify(JSON.parse(stringify(v))) !== JSON.stringify(v) || !plainAll(v))
          throw new Error(key + '.' + member + ': not written out as it is (JSON)');
      }
    } else throw new Error(key + ': neither a function nor a plain object');
  }
  // Written out, it compiles (a method's shorthand would not).
  new vm.Script(libraryText(library), { filename: file + ' (written out)' });
}

// The scripts the optimizer reads: no destructuring declarations (it takes
// their names for unused and drops them).
function checkScript(file) {
  // Its comments blanked, lines kept.
  const text = fs.readFileSync(file, 'utf8').replace(/\/\/[^\n]*|\/\*[^]*?\*\//g, (c) => c.replace(/[^\n]/g, ' '));
  const m = /\b(?:const|let|var)\s*[{[]/.exec(text);
  if (m) throw new Error(file + ': a destructuring declaration at ' + text.slice(0, m.index).split('\n').length);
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
  const run = (file, text = fs.readFileSync(file, 'utf8')) => vm.runInContext(text, ctx, { filename: file });
  // The `export`s blanked, columns kept; a script's top-level const stays
  // its own: the tests reach the kinds through globals.
  const protocol = path.join(WEB, 'site', 'protocol.js');
  run(protocol, fs.readFileSync(protocol, 'utf8').replace(/(^|\n)export /g, '$1       '));
  vm.runInContext('globalThis.ToPage = ToPage; globalThis.ToWorker = ToWorker;', ctx);
  run(path.join(WEB, 'worker_pre.js'));
  // The library: each helper and import a global of the name emscripten
  // gives it, then the postsets.
  const library = {};
  Object.assign(env, compilerOf(library));
  run(path.join(WEB, 'web_lib.js'));
  for (const [key, item] of Object.entries(library)) {
    if (/__(deps|postset|sig|proxy)$/.test(key)) continue;
    env[key.startsWith('$') ? key.slice(1) : '_' + key] = item;
  }
  for (const [key, item] of Object.entries(library)) if (key.endsWith('__postset')) vm.runInContext(item, ctx);
  return env;
}

module.exports = { worker, FakeHandle, checkLibrary, checkScript, libraryItems, libraryText };
