// SPDX-License-Identifier: MIT
// The page's main thread: runs the program in a Worker (gub.js), hands the
// pages it posts to the drawing and the keyboard's events to it, lists the
// count files it wrote, and says how it ended.
import { screen, startDrawing } from './draw.js';
import { startKeys, focusScreen } from './keys.js';
import { fileOf, listFiles, listed, fileMessage, programGone, saveFile } from './files.js';

const ending = document.getElementById('ending');
const restart = document.getElementById('restart');

let worker = null;
let ended = null;
const writeTimes = [];    // the program's count files as closed: name, bytes, ms
const limitWaiters = [];

function start() {
  if (worker) worker.terminate();
  ended = null;
  ending.textContent = '';
  restart.hidden = true;
  screen.reset();
  worker = new Worker('gub.js');
  worker.onmessage = (m) => {
    const d = m.data;
    if (d.t === 'page') {
      screen.set(d.page, d);
    } else if (d.t === 'files' || d.t.startsWith('file-')) {
      if (d.t === 'files' && d.name) writeTimes.push({ name: d.name, bytes: d.bytes, ms: d.ms });
      fileMessage(d);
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
  programGone();
  ending.textContent = d.interrupted
    ? 'The program was interrupted (Ctrl+C).'
    : d.status === 0
      ? 'The program ended normally (status 0).'
      : d.status === null
        ? 'The program failed: ' + (d.error || 'unknown error')
        : 'The program ended with status ' + d.status + '.';
  restart.hidden = false;
}
restart.addEventListener('click', () => {
  start();
  focusScreen();
});

// ---- For tests -------------------------------------------------------------

window.gubTest = {
  // The text page on the canvas: 4000 bytes, character then attribute per cell.
  page: () => Array.from(screen.drawn),
  cursor: () => ({ x: screen.drawnCursor.x, y: screen.drawnCursor.y, visible: screen.drawnCursor.visible }),
  ended: () => (ended ? { status: ended.status, interrupted: ended.interrupted } : null),
  fileSize: async (name) => (await fileOf(name)).size,
  fileBytes: async (name, offset, length) =>
    Array.from(new Uint8Array(await (await fileOf(name)).slice(offset, offset + length).arrayBuffer())),
  // The files as listed ({name, bytes, expected, state}), once the list is
  // up to date.
  listed: () => listed(),
  // What the Save control does for the file.
  saveFile: (name) => saveFile(name),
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

startDrawing();
startKeys((key, code, mods) => {
  if (worker && !ended) worker.postMessage({ t: 'key', key: key, code: code, mods: mods });
});
start();
listFiles();
