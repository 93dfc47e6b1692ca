// SPDX-License-Identifier: MIT
// The page's main thread: runs the program in a Worker (gub.js), draws the
// text page it posts on the canvas as a VGA text screen, posts the keyboard's
// events to it, and lists the count files it wrote (origin-private file
// system) with controls to save and delete them.
'use strict';

(function () {
  const COLS = 80, ROWS = 25, CELL_W = 9, CELL_H = 16;
  const WIDTH = COLS * CELL_W, HEIGHT = ROWS * CELL_H;
  // The sixteen colours of a VGA's text mode (as a CGA showed them).
  const PALETTE = [
    0x000000, 0x0000aa, 0x00aa00, 0x00aaaa, 0xaa0000, 0xaa00aa, 0xaa5500, 0xaaaaaa,
    0x555555, 0x5555ff, 0x55ff55, 0x55ffff, 0xff5555, 0xff55ff, 0xffff55, 0xffffff,
  ];
  // A VGA's frame rate: the cursor turns on or off every 16 frames,
  // characters with the blink bit every 32.
  const FRAME_MS = 1000 / 70.086;
  const CURSOR_MS = 16 * FRAME_MS, BLINK_MS = 32 * FRAME_MS;
  // The rows of a visible cursor: the underline of a PC's text mode.
  const CURSOR_FIRST = 13, CURSOR_LAST = 14;

  const canvas = document.getElementById('vga');
  const typed = document.getElementById('typed');
  const layout = document.getElementById('layout');
  const ending = document.getElementById('ending');
  const restart = document.getElementById('restart');
  const filesBody = document.querySelector('#files tbody');
  const filesNote = document.getElementById('files-note');
  const ctx = canvas.getContext('2d', { alpha: false });
  const image = ctx.createImageData(WIDTH, HEIGHT);
  const pixels = new Uint32Array(image.data.buffer);

  // Palette entries as pixels of the image (RGBA bytes in memory order).
  const little = new Uint8Array(new Uint32Array([1]).buffer)[0] === 1;
  const COLOURS = PALETTE.map((c) => {
    const r = c >> 16, g = (c >> 8) & 255, b = c & 255;
    return little ? ((255 << 24) | (b << 16) | (g << 8) | r) >>> 0 : ((r << 24) | (g << 16) | (b << 8) | 255) >>> 0;
  });

  let font = null;               // 4096 bytes: 256 glyphs of 16 rows
  let wanted = new Uint8Array(COLS * ROWS * 2);  // the page last posted
  let wantedCursor = { x: 0, y: 0, visible: false };
  let drawn = new Uint8Array(COLS * ROWS * 2);   // the page on the canvas
  let drawnCursor = { x: 0, y: 0, visible: false, on: false };
  let drawnBlink = false;
  let allDirty = true;
  let worker = null;
  let ended = null;
  const writeTimes = [];    // the program's count files as closed: name, bytes, ms
  const limitWaiters = [];

  // ---- Drawing ---------------------------------------------------------------

  function drawCell(n, blinkOff) {
    const ch = drawn[2 * n], attr = drawn[2 * n + 1];
    const bg = COLOURS[(attr >> 4) & 7];
    const fg = attr & 0x80 && blinkOff ? bg : COLOURS[attr & 15];
    const x0 = (n % COLS) * CELL_W, y0 = Math.floor(n / COLS) * CELL_H;
    // Column 9 repeats column 8 for the line-drawing characters C0h..DFh.
    const wide = ch >= 0xc0 && ch <= 0xdf;
    for (let r = 0; r < CELL_H; ++r) {
      const bits = font[ch * 16 + r];
      let p = (y0 + r) * WIDTH + x0;
      for (let b = 7; b >= 0; --b) pixels[p++] = (bits >> b) & 1 ? fg : bg;
      pixels[p] = wide && bits & 1 ? fg : bg;
    }
  }

  function drawCursor(x, y) {
    const attr = drawn[2 * (y * COLS + x) + 1];
    const fg = COLOURS[attr & 15];
    for (let r = CURSOR_FIRST; r <= CURSOR_LAST; ++r) {
      const p = (y * CELL_H + r) * WIDTH + x * CELL_W;
      for (let i = 0; i < CELL_W; ++i) pixels[p + i] = fg;
    }
  }

  function frame(now) {
    requestAnimationFrame(frame);
    if (!font) return;
    const blinkOff = Math.floor(now / BLINK_MS) % 2 === 1;
    const cursorOn = wantedCursor.visible && Math.floor(now / CURSOR_MS) % 2 === 0;
    let y0 = ROWS, y1 = -1;
    const mark = (n) => {
      const y = Math.floor(n / COLS);
      if (y < y0) y0 = y;
      if (y > y1) y1 = y;
    };
    for (let n = 0; n < COLS * ROWS; ++n) {
      const changed = allDirty || drawn[2 * n] !== wanted[2 * n] || drawn[2 * n + 1] !== wanted[2 * n + 1];
      const blinking = blinkOff !== drawnBlink && (wanted[2 * n + 1] & 0x80);
      if (!changed && !blinking) continue;
      drawn[2 * n] = wanted[2 * n];
      drawn[2 * n + 1] = wanted[2 * n + 1];
      drawCell(n, blinkOff);
      mark(n);
    }
    drawnBlink = blinkOff;
    const c = wantedCursor, d = drawnCursor;
    if (d.on && (!cursorOn || d.x !== c.x || d.y !== c.y || y1 >= 0)) {
      drawCell(d.y * COLS + d.x, blinkOff);  // the cell without the cursor
      mark(d.y * COLS + d.x);
      d.on = false;
    }
    if (cursorOn && (!d.on || y1 >= 0)) {
      drawCursor(c.x, c.y);
      mark(c.y * COLS + c.x);
      d.on = true;
    }
    d.x = c.x;
    d.y = c.y;
    d.visible = c.visible;
    allDirty = false;
    if (y1 >= 0) ctx.putImageData(image, 0, 0, 0, y0 * CELL_H, WIDTH, (y1 - y0 + 1) * CELL_H);
  }

  // The canvas at the largest whole multiple of its pixels that fits, beside
  // the panel of files or, where the window is narrow, above it.
  function fit() {
    const dpr = window.devicePixelRatio || 1;
    const w = window.innerWidth, h = window.innerHeight;
    const side = 300, below = 180;
    const scale = (aw, ah) => Math.min((aw * dpr) / WIDTH, (ah * dpr) / HEIGHT);
    const beside = scale(w - side, h), under = scale(w, h - below);
    const useBelow = Math.floor(under) > Math.floor(beside) || (beside < 1 && under > beside);
    let s = Math.max(beside, under);
    s = s >= 1 ? Math.floor(s) : Math.max(scale(w, h), 0.25);
    layout.classList.toggle('below', useBelow);
    canvas.style.width = (WIDTH * s) / dpr + 'px';
    canvas.style.height = (HEIGHT * s) / dpr + 'px';
  }
  window.addEventListener('resize', fit);
  fit();

  // ---- Keys ------------------------------------------------------------------

  // Keys the page leaves to the browser: the Meta (Windows, Command) key's
  // combinations, full screen, zoom and the developer tools; and keys an
  // input method or a dead key is working on, whose text comes through the
  // hidden field.
  function leaveToBrowser(e) {
    if (e.metaKey || e.key === 'F11') return true;
    if (e.isComposing || e.key === 'Process' || e.key === 'Unidentified' || e.key === 'Dead') return true;
    if (e.ctrlKey && !e.altKey && ['Equal', 'Minus', 'Digit0', 'NumpadAdd', 'NumpadSubtract'].includes(e.code))
      return true;
    if (e.ctrlKey && e.shiftKey && ['KeyI', 'KeyJ', 'KeyC'].includes(e.code)) return true;
    return false;
  }

  function post(key, code, e) {
    if (!worker || ended) return;
    const mods = e
      ? (e.shiftKey ? 1 : 0) | (e.ctrlKey ? 2 : 0) | (e.altKey ? 4 : 0) | (e.metaKey ? 8 : 0) |
        (e.getModifierState && e.getModifierState('AltGraph') ? 16 : 0)
      : 0;
    worker.postMessage({ t: 'key', key: key, code: code, mods: mods });
  }

  function onPanel(e) {
    return e.target && e.target.closest && e.target.closest('#side');
  }

  document.addEventListener('keydown', (e) => {
    if (onPanel(e) || leaveToBrowser(e)) return;
    e.preventDefault();
    if (document.activeElement !== typed) typed.focus();
    post(e.key, e.code, e);
  });
  // Alt and F10 released would open the browser's menu bar.
  document.addEventListener('keyup', (e) => {
    if (onPanel(e)) return;
    if (e.key === 'Alt' || e.key === 'F10') e.preventDefault();
  });

  // Text from input methods and on-screen keyboards, whose keydown the page
  // left alone: typed character by character.
  typed.addEventListener('beforeinput', (e) => {
    if (e.isComposing || e.inputType === 'insertCompositionText') return;
    e.preventDefault();
    if (e.inputType === 'insertText' || e.inputType === 'insertReplacementText' ||
        e.inputType === 'insertFromPaste') {
      for (const ch of e.data || (e.dataTransfer && e.dataTransfer.getData('text/plain')) || '') post(ch, '', null);
    } else if (e.inputType === 'insertLineBreak' || e.inputType === 'insertParagraph') {
      post('Enter', '', null);
    } else if (e.inputType === 'deleteContentBackward') {
      post('Backspace', '', null);
    }
  });
  typed.addEventListener('compositionend', (e) => {
    for (const ch of e.data || '') post(ch, '', null);
    typed.value = '';
  });
  typed.addEventListener('input', () => {
    if (!typed.matches(':focus') || typed.value === '') return;
    typed.value = '';
  });
  // A tap or click on the screen gives it the keyboard (on a phone, brings
  // up the on-screen one).
  canvas.parentNode.addEventListener('pointerdown', () => typed.focus());
  typed.focus();

  // ---- The program -----------------------------------------------------------

  function start() {
    if (worker) worker.terminate();
    ended = null;
    ending.textContent = '';
    restart.hidden = true;
    wanted = new Uint8Array(COLS * ROWS * 2);
    wantedCursor = { x: 0, y: 0, visible: false };
    allDirty = true;
    worker = new Worker('gub.js');
    worker.onmessage = (m) => {
      const d = m.data;
      if (d.t === 'page') {
        wanted = d.page;
        wantedCursor = { x: d.x, y: d.y, visible: d.visible };
      } else if (d.t === 'files') {
        if (d.name) writeTimes.push({ name: d.name, bytes: d.bytes, ms: d.ms });
        listFiles();
      } else if (d.t === 'limit') {
        const r = limitWaiters.shift();
        if (r) r({ name: d.name, bytes: d.bytes, ms: d.ms });
      } else if (d.t === 'end') {
        finish(d);
      } else if (d.t === 'log') {
        console.log('gub: ' + d.text);
      }
    };
    worker.onerror = (e) => {
      if (String(e.message).indexOf('ExitStatus') >= 0) {
        e.preventDefault();
        return;
      }
      finish({ status: null, interrupted: false, error: e.message });
    };
  }

  function finish(d) {
    if (ended) return;
    ended = { status: d.status, interrupted: !!d.interrupted };
    // The last screen stays on the canvas; the Worker and its files go.
    worker.terminate();
    worker = null;
    ending.textContent = d.interrupted
      ? 'The program was interrupted (Ctrl+C).'
      : d.status === 0
        ? 'The program ended normally (status 0).'
        : d.status === null
          ? 'The program failed: ' + (d.error || 'unknown error')
          : 'The program ended with status ' + d.status + '.';
    restart.hidden = false;
    listFiles();
  }
  restart.addEventListener('click', () => {
    start();
    typed.focus();
  });

  // ---- Files -----------------------------------------------------------------

  function sizeText(n) {
    return n.toLocaleString('en-US') + ' B';
  }

  async function fileOf(name) {
    const root = await navigator.storage.getDirectory();
    const fh = await root.getFileHandle(name);
    return fh.getFile();
  }

  let listing = Promise.resolve();
  function listFiles() {
    listing = listing.then(listNow, listNow);
    return listing;
  }

  async function listNow() {
    let root;
    try {
      root = await navigator.storage.getDirectory();
    } catch (e) {
      filesNote.textContent = 'This browser keeps no files for the page here (' + e.name + ').';
      return;
    }
    const rows = [];
    for await (const [name, h] of root.entries()) {
      if (h.kind !== 'file') continue;
      let size = null;
      try {
        size = (await h.getFile()).size;
      } catch (e) {
        size = null;  // being written (here or in another tab)
      }
      rows.push({ name, size });
    }
    rows.sort((a, b) => a.name.localeCompare(b.name));
    filesBody.textContent = '';
    for (const r of rows) {
      const tr = document.createElement('tr');
      const name = document.createElement('td');
      name.className = 'name';
      name.textContent = r.name;
      const size = document.createElement('td');
      size.className = 'size';
      size.textContent = r.size === null ? 'in use' : sizeText(r.size);
      const act = document.createElement('td');
      act.className = 'act';
      const save = document.createElement('button');
      save.type = 'button';
      save.textContent = 'Save';
      save.disabled = r.size === null;
      save.addEventListener('click', () => saveFile(r.name));
      const del = document.createElement('button');
      del.type = 'button';
      del.textContent = 'Delete';
      del.disabled = r.size === null;
      del.addEventListener('click', () => deleteFile(r.name));
      act.append(save, ' ', del);
      tr.append(name, size, act);
      filesBody.append(tr);
    }
    let note = rows.length ? '' : 'None yet.';
    try {
      const est = await navigator.storage.estimate();
      if (est.quota) note += (note ? ' ' : '') + 'Room left for this page: about ' +
        ((est.quota - est.usage) / 1073741824).toFixed(1) + ' GiB (a count of 32767 takes 1.54 GiB).';
    } catch (e) {}
    filesNote.textContent = note;
  }

  // Saves a count file where the user says: the browser's save dialog where
  // it has one, else a download. Either way the file is streamed from the
  // disk, never read into memory.
  async function saveFile(name) {
    let file;
    try {
      file = await fileOf(name);
    } catch (e) {
      filesNote.textContent = name + ' cannot be read now (' + e.name + ').';
      return;
    }
    if (window.showSaveFilePicker) {
      let out;
      try {
        const picked = await window.showSaveFilePicker({ suggestedName: name });
        out = await picked.createWritable();
      } catch (e) {
        if (e.name !== 'AbortError') filesNote.textContent = 'Not saved: ' + e.message;
        return;
      }
      try {
        await file.stream().pipeTo(out);
        filesNote.textContent = name + ' saved.';
      } catch (e) {
        filesNote.textContent = name + ' not saved: ' + e.message;
      }
      return;
    }
    const url = URL.createObjectURL(file);
    const a = document.createElement('a');
    a.href = url;
    a.download = name;
    a.style.display = 'none';
    document.body.append(a);
    a.click();
    a.remove();
    // The download reads from the URL after the click returns.
    setTimeout(() => URL.revokeObjectURL(url), 60000);
  }

  async function deleteFile(name) {
    try {
      const root = await navigator.storage.getDirectory();
      await root.removeEntry(name);
    } catch (e) {
      filesNote.textContent = name + ' cannot be deleted now (' + e.name + ').';
      return;
    }
    listFiles();
  }

  // ---- For tests -------------------------------------------------------------

  window.gubTest = {
    // The text page on the canvas: 4000 bytes, character then attribute per cell.
    page: () => Array.from(drawn),
    cursor: () => ({ x: drawnCursor.x, y: drawnCursor.y, visible: drawnCursor.visible }),
    ended: () => (ended ? { status: ended.status, interrupted: ended.interrupted } : null),
    fileSize: async (name) => (await fileOf(name)).size,
    fileBytes: async (name, offset, length) =>
      Array.from(new Uint8Array(await (await fileOf(name)).slice(offset, offset + length).arrayBuffer())),
    // Settles when the list of files is up to date.
    listed: () => listing,
    // For the benchmark: each count file closed (name, bytes, ms from the
    // first write to the end of the close), and the Worker's own limit.
    writeTimes: () => writeTimes.slice(),
    limit: (name, bytes) =>
      new Promise((resolve) => {
        limitWaiters.push(resolve);
        worker.postMessage({ t: 'limit', name: name, bytes: bytes });
      }),
  };

  // ---- Start -----------------------------------------------------------------

  fetch('vga16-cp866.bin')
    .then((r) => (r.ok ? r.arrayBuffer() : Promise.reject(new Error(r.status))))
    .then((b) => {
      font = new Uint8Array(b);
    });
  requestAnimationFrame(frame);
  start();
  listFiles();
})();
