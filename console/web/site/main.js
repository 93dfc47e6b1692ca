// SPDX-License-Identifier: MIT
// The page's main thread and its one composition root: the only module that
// touches the document. It finds the elements and hands each module its
// own, with the stores, channels, clocks and frame sources they use; runs
// the program in a Worker (gub.js), hands the pages it posts to the drawing
// and the screen's text, the keyboard's events to it, lists the count
// files it wrote, and says how it ended.
import { Drawing } from './draw.js';
import { Drawer } from './drawer.js';
import { WholePixels } from './whole_pixels.js';
import { Focus } from './focus.js';
import { TypedField } from './field.js';
import { startKeyboard } from './keyboard.js';
import { TouchKeys } from './touch.js';
import { ScreenText } from './screen_text.js';
import { ScreenPointer } from './screen_pointer.js';
import { FileStates } from './file_state.js';
import { FileList } from './file_list.js';
import { FileView } from './file_view.js';
import { FileActions } from './file_actions.js';
import { LeaveGuard } from './leave_guard.js';
import { Files } from './files.js';
import { startOffline } from './offline.js';
import { ToPage, ToWorker, isExitStatus } from './protocol.js';

const el = (id) => document.getElementById(id);

// ---- What the modules are given ---------------------------------------------

// The page's clock and timers, and its frames.
const clock = {
  now: () => performance.now(),
  setTimeout: (fn, ms) => setTimeout(fn, ms),
  clearTimeout: (t) => clearTimeout(t),
};
const frames = (fn) => requestAnimationFrame(fn);
// localStorage, where the browser gives the page one (it may refuse).
const store = (() => {
  try {
    return window.localStorage;
  } catch {
    return null;
  }
})();

const ending = el('ending');
const restart = el('restart');
const copied = el('copied');

let worker = null;
let ended = null;
let fileError = null; // the last file operation that failed: {op, name, error}
const running = () => worker !== null && !ended;

// A key and a paste, to the running program.
function send(key, code, mods) {
  if (running()) worker.postMessage({ t: ToWorker.key, key, code, mods });
}
function paste(text) {
  if (running()) worker.postMessage({ t: ToWorker.paste, text });
}
// Any other message, to the running program.
function post(message) {
  if (running()) worker.postMessage(message);
}

// ---- The modules ----------------------------------------------------------------

const text = new ScreenText(el('screen-text'), el('said'), el('vga'), clock, {
  field: el('typed'),
  // A menu's item activated (a screen reader's activation of it): the
  // pointer's module chooses it as a click on its cell would.
  onItem: (index, count, cell) => chooseItem(index, count, cell),
});
const drawer = new Drawer(el('side'), el('side-toggle'), el('copy'));
const touchKeys = new TouchKeys(el('touchkeys'), send);
// (The callbacks below name modules made after them: none runs before all are made.)
const wholePixels = new WholePixels(el('whole-pixels'), store, () => drawing.fit());
const drawing = new Drawing({
  canvas: el('vga'),
  box: el('screen'),
  layout: el('layout'),
  win: window,
  frames,
  wholeOnly: () => wholePixels.on,
  planned: (p) => drawer.setMode(p.mode),
  keysAt: (top) => touchKeys.placeAbove(top),
});
const focus = new Focus({ field: el('typed'), screen: el('screen'), side: el('side'), running });
const field = new TypedField({
  field: el('typed'),
  composing: el('composing'),
  screen: el('screen'),
  focus,
  send,
  paste,
  cursorBox: () => text.cellBox(text.cursor.x, text.cursor.y),
  running,
});
const pointer = new ScreenPointer({ screen: el('screen'), canvas: el('vga'), field: el('typed'), post, clock });
// A menu item activated in the screen's text (a screen reader's click on
// it): the item, of count, at its cell {x, y}, chosen there.
const chooseItem = (index, count, cell) => pointer.choose(cell.x, cell.y);

const states = new FileStates({
  store,
  channel: typeof BroadcastChannel === 'function' ? new BroadcastChannel('gub-files') : null,
  locks: navigator.locks,
  events: window,
});
const guard = new LeaveGuard(window, () => states.cutByLeaving());
const list = new FileList({
  storage: navigator.storage,
  states,
  clock,
  shown: (rows) => {
    view.show(rows);
    guard.update();
  },
  noted: (note) => view.noted(note),
});
const actions = new FileActions({ list, states, win: window, say: (s) => view.say(s) });
const view = new FileView({
  body: document.querySelector('#files tbody'),
  note: el('files-note'),
  heading: el('files-head'),
  save: (name) => actions.save(name),
  remove: (name) => actions.remove(name),
});
const files = new Files({ states, list, guard, storage: navigator.storage });

// ---- The program ------------------------------------------------------------------

function start() {
  if (worker) worker.terminate();
  ended = null;
  fileError = null;
  ending.textContent = '';
  restart.hidden = true;
  drawing.screen.reset();
  text.reset();
  worker = new Worker('gub.js');
  focus.programChanged();
  worker.onmessage = (m) => {
    const d = m.data;
    switch (d.t) {
      case ToPage.page:
        drawing.screen.set(d.page, d);
        text.set(d.page, d);
        pointer.show(d.page, d);
        field.place();
        break;
      case ToPage.fileError:
        fileError = d;
        files.message(d);
        break;
      case ToPage.fileOpen:
      case ToPage.fileExpected:
      case ToPage.fileProgress:
      case ToPage.fileClosed:
        files.message(d);
        break;
      case ToPage.end:
        finish(d);
        break;
      case ToPage.log:
        console.log('gub: ' + d.text);
        break;
    }
  };
  worker.onerror = (e) => {
    if (isExitStatus(e.message)) {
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
  field.endComposition();
  files.programGone();
  focus.programChanged();
  ending.textContent = endingText(d, fileError);
  restart.hidden = false;
  // The keys were the program's: the focus goes to how it ended, where a
  // key typed ahead presses nothing and a screen reader reads it (Start
  // again is the next stop).
  const a = document.activeElement;
  if (!a || a === document.body || a.closest('#screen')) ending.focus();
}

// How the program ended, in words.
function endingText(d, e) {
  if (d.interrupted) return 'The program was interrupted (Ctrl+C).';
  if (d.status === 0) return 'The program ended normally (status 0).';
  if (d.status === null) return 'The program failed: ' + (d.error || 'unknown error');
  return 'The program ended with status ' + d.status + reason(e, d.status) + '.';
}

// Why the browser refused a file operation, by the error's name (the
// Worker tells "Name: message").
const REFUSALS = {
  // The file's sync access handle, held by another tab's program.
  NoModificationAllowedError: 'another tab is writing this file',
  InvalidStateError: 'another tab is writing this file',
  // The Worker's own refusal of a name no file of the page can have.
  TypeError: 'no file of this page can have this name',
  QuotaExceededError: 'out of room',
  NotAllowedError: 'the browser keeps no files for this page',
  SecurityError: 'the browser keeps no files for this page',
};

// Why the program ended with its status, in words: a file operation that
// failed, or (the program's only other end with status 1) a count of 0.
function reason(e, status) {
  if (!e) return status === 1 ? ': the count was 0 (N is from 1 to 32767)' : '';
  const name = '\u201c' + e.name + '\u201d';
  const kind = String(e.error).split(':')[0].trim();
  const why = REFUSALS[kind] || 'the browser refused it (' + kind + ')';
  const what = { open: 'created', write: 'written', close: 'closed' }[e.op] || 'written';
  return ': the file ' + name + ' could not be ' + what + ': ' + why;
}

// The screen's text on the clipboard.
el('copy').addEventListener('click', async () => {
  try {
    await navigator.clipboard.writeText(text.text());
    copied.textContent = 'The screen\u2019s text is on the clipboard.';
  } catch (e) {
    copied.textContent = 'Not copied: ' + e.message;
  }
});
// Asked from here, never in the middle of the dialogue: the browser may
// ask the user.
el('keep').addEventListener('click', () => files.keepFiles());
restart.addEventListener('click', () => {
  start();
  focus.toScreen();
});

// ---- For tests -------------------------------------------------------------

window.gubTest = {
  // The text page on the canvas: 4000 bytes, character then attribute per cell.
  page: () => Array.from(drawing.screen.drawn),
  // The screen's text as the Copy control gives it.
  text: () => text.text(),
  cursor: () => {
    const c = drawing.screen.drawnCursor;
    return { x: c.x, y: c.y, visible: c.visible };
  },
  ended: () => (ended ? { status: ended.status, interrupted: ended.interrupted } : null),
  fileSize: async (name) => (await list.fileOf(name)).size,
  fileBytes: async (name, offset, length) =>
    Array.from(new Uint8Array(await (await list.fileOf(name)).slice(offset, offset + length).arrayBuffer())),
  // The files as listed ({name, bytes, expected, state}), once the list is
  // up to date.
  listed: async () =>
    (await list.list()).map((r) => ({ name: r.name, bytes: r.bytes, expected: r.expected, state: r.state })),
  // What the Save control does for the file.
  saveFile: (name) => actions.save(name),
  // What a screen reader's activation of a menu item does.
  chooseItem,
};

// ---- Start -----------------------------------------------------------------

states.onChange(() => list.list());
drawing.start();
startKeyboard({ doc: document, side: el('side'), focus, send, running });
field.start();
focus.start();
pointer.start();
start();
list.list();
startOffline(window);
