// SPDX-License-Identifier: MIT
// The benchmark's Worker (make bench-web): the program's Worker with this
// last --pre-js, after bench_protocol.js. It times each count file from its
// first write to the end of its close (bench-closed), switches the count
// files' choices and the yields as bench.js asks, and runs the limit. The
// site the program ships has none of it.

// The times of the count files, wrapped around CountFiles (web_lib.js) once
// the program starts: `since` at the first write, `last` at the end of the
// last write out. Timed as the program's writes always were: the close
// adds its own time to the writes'.
Module.preRun = [].concat(Module.preRun || [], () => {
  // (No destructuring declarations: emscripten's optimizer here drops them
  // as unused.)
  const write = CountFiles.write;
  const writeOut = CountFiles.writeOut;
  const close = CountFiles.close;
  const times = new Map();
  CountFiles.write = (f, pieces, total) => {
    if (!times.has(f)) times.set(f, { since: performance.now(), last: 0 });
    return write(f, pieces, total);
  };
  CountFiles.writeOut = (f, data) => {
    const ok = writeOut(f, data);
    if (ok && times.has(f)) times.get(f).last = performance.now();
    return ok;
  };
  CountFiles.close = (id) => {
    const f = CountFiles.files[id];
    const t0 = performance.now();
    const ok = close(id);
    if (f) {
      const t = times.get(f);
      const written = t ? t.last - t.since : 0;
      postMessage({ t: ToBench.closed, name: f.name, bytes: f.bytes, ms: written + performance.now() - t0 });
      times.delete(f);
    }
    return ok;
  };
});

let yielding = true;
let yieldingWrapped = false;

self.addEventListener('message', ({ data }) => {
  if (data.t === ToBenchWorker.sizeAhead) {
    CountFiles.sizeAhead = !!data.on;
  } else if (data.t === ToBenchWorker.gather) {
    CountFiles.gather = data.bytes;
  } else if (data.t === ToBenchWorker.yields) {
    setYields(!!data.on);
  } else if (data.t === ToBenchWorker.limit) {
    benchLimit(data.name, data.bytes);
  }
});

// The yields' cost: without them, a look for keys between batches is
// answered at once.
function setYields(on) {
  if (!yieldingWrapped) {
    const original = PageEvents.afterMessages;
    PageEvents.afterMessages = (fn) => (yielding ? original(fn) : fn());
    yieldingWrapped = true;
  }
  yielding = on;
}

// The benchmark's yardstick: what this Worker writes to the origin-private
// file system with a ready buffer of the program's batch size (1 MiB) in a
// loop, timed as the program's writes are, from the first write to the end
// of the close. Runs while the program waits for a key.
async function benchLimit(name, bytes) {
  const root = await navigator.storage.getDirectory();
  const h = await (await root.getFileHandle(name, { create: true })).createSyncAccessHandle();
  h.truncate(0);
  const buf = new Uint8Array(1 << 20).fill(120);
  const t0 = performance.now();
  let at = 0;
  let ok = true;
  try {
    while (at < bytes) {
      const n = Math.min(buf.length, bytes - at);
      at += h.write(n === buf.length ? buf : buf.subarray(0, n), { at });
    }
    h.flush();
  } catch (e) {
    ok = false;
  }
  h.close();
  postMessage({ t: ToBench.limit, name, bytes: at, ms: ok ? performance.now() - t0 : -1 });
}
