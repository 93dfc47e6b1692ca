// SPDX-License-Identifier: MIT
// The page's main thread: runs the program in a Worker (gub.js), hands the
// pages it posts to the drawing and the screen's text, the keyboard's events
// to it, lists the count files it wrote, and says how it ended.
import { screen, startDrawing } from './draw.js';
import { startKeys, focusScreen, setRunning, placeField } from './keys.js';
import { fileOf, listFiles, listed, fileMessage, programGone, saveFile } from './files.js';
import { startTouchKeys } from './touch.js';
import { startOffline } from './offline.js';
import { ScreenText } from './screen_text.js';

const ending = document.getElementById('ending');
const restart = document.getElementById('restart');
const copy = document.getElementById('copy');
const copied = document.getElementById('copied');
const text = new ScreenText(document.getElementById('screen-text'), document.getElementById('said'),
  document.getElementById('vga'));

let worker = null;
let ended = null;
let fileError = null;  // the last file operation that failed: {op, name, error}

function start() {
  if (worker) worker.terminate();
  ended = null;
  fileError = null;
  ending.textContent = '';
  restart.hidden = true;
  screen.reset();
  text.reset();
  setRunning(true);
  worker = new Worker('gub.js');
  worker.onmessage = (m) => {
    const d = m.data;
    if (d.t === 'page') {
      screen.set(d.page, d);
      text.set(d.page, d);
      placeField();
    } else if (d.t.startsWith('file-')) {
      if (d.t === 'file-error') fileError = d;
      fileMessage(d);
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
  setRunning(false);
  programGone();
  ending.textContent = d.interrupted
    ? 'The program was interrupted (Ctrl+C).'
    : d.status === 0
      ? 'The program ended normally (status 0).'
      : d.status === null
        ? 'The program failed: ' + (d.error || 'unknown error')
        : 'The program ended with status ' + d.status + reason(fileError) + '.';
  restart.hidden = false;
  // The keys were the program's: they go on to Start again.
  const a = document.activeElement;
  if (!a || a === document.body || a.closest('#screen')) restart.focus();
}

// Why a file operation failed, in words.
function reason(e) {
  if (!e) return '';
  const name = '\u201c' + e.name + '\u201d';
  if (e.op === 'open') return ': the file ' + name + ' could not be created (' + e.error + ')';
  return ': the file ' + name + ' could not be written, out of room (' + e.error + ')';
}

// The screen's text on the clipboard.
copy.addEventListener('click', async () => {
  try {
    await navigator.clipboard.writeText(text.text());
    copied.textContent = 'The screen\u2019s text is on the clipboard.';
  } catch (e) {
    copied.textContent = 'Not copied: ' + e.message;
  }
});
restart.addEventListener('click', () => {
  start();
  focusScreen();
});

// ---- For tests -------------------------------------------------------------

window.gubTest = {
  // The text page on the canvas: 4000 bytes, character then attribute per cell.
  page: () => Array.from(screen.drawn),
  // The screen's text as the Copy control gives it.
  text: () => text.text(),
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
};

// ---- Start -----------------------------------------------------------------

startDrawing();
startTouchKeys();
startKeys(
  (key, code, mods) => {
    if (worker && !ended) worker.postMessage({ t: 'key', key: key, code: code, mods: mods });
  },
  (pasted) => {
    if (worker && !ended) worker.postMessage({ t: 'paste', text: pasted });
  },
  () => text.cellBox(text.cursor.x, text.cursor.y));
start();
listFiles();
startOffline();
