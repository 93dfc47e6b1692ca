// SPDX-License-Identifier: MIT
// What crosses between the page (main.js and its modules) and the program's
// Worker (gub.js: worker_pre.js and web_lib.js), as console/backend.h is the
// seam of the C++ side. Every message is a plain object posted with
// postMessage: `t`, its kind (one of the constants below), and its fields.
//
//   kind          direction       fields
//   ------------  --------------  ---------------------------------------------
//   page          Worker -> page  page: Uint8Array, character then attribute
//                                 of each cell, row by row; x, y: the cursor's
//                                 cell; visible: whether the cursor shows
//   file-open     Worker -> page  name: the program created (or emptied) the
//                                 count file and holds it open
//   file-expected Worker -> page  name; expected: the file's whole size, as
//                                 the count announced it
//   file-progress Worker -> page  name; bytes: written so far (a few times a
//                                 second and at the last byte announced)
//   file-error    Worker -> page  name; op: 'open', 'write' or 'close';
//                                 error: why, in words
//   file-closed   Worker -> page  name; bytes: written in all; complete:
//                                 whether the file holds its whole count
//                                 (decided by the Worker alone: closed well,
//                                 nothing failed, every byte announced
//                                 written)
//   log           Worker -> page  text: a line for the page's console
//   end           Worker -> page  status: the exit status (null: the program
//                                 failed); interrupted: ended by Ctrl+C;
//                                 error: why it failed (status null only)
//   key           page -> Worker  key, code: the KeyboardEvent's fields (a
//                                 typed character: key alone, code ''); mods:
//                                 the modifier bits (web_keys::modifier in
//                                 console/web/web_keys.h)
//   key           page -> Worker  the pointer's events on the screen, a key
//   (the mouse)                   'Mouse' (mouseKey below): code '<kind>
//                                 <button> <x> <y>', kind press, release,
//                                 wheel-up or wheel-down; button left,
//                                 middle, right or none (the wheel); x, y
//                                 the 0-based cell of the 80x25 screen
//                                 (-1 -1: a release off it, which cancels
//                                 the press); mods as for a key
//   paste         page -> Worker  text: pasted text, typed up to its first
//                                 line end
//
// The benchmark's own kinds (make bench-web) are in bench/web/bench_protocol.js,
// known only to a build of the Worker that the site does not ship.
//
// This file is an ES module for the page. The Worker's build takes the same
// file in as a --pre-js with its `export`s dropped (web.cmake), so that both
// sides name the kinds with these constants.

// Messages of the Worker to the page.
export const ToPage = Object.freeze({
  page: 'page',
  fileOpen: 'file-open',
  fileExpected: 'file-expected',
  fileProgress: 'file-progress',
  fileError: 'file-error',
  fileClosed: 'file-closed',
  log: 'log',
  end: 'end',
});

// Messages of the page to the Worker.
export const ToWorker = Object.freeze({
  key: 'key',
  paste: 'paste',
});

// The key message of a pointer's event on the screen (web_keys::
// mouse_from_page reads it): kind 'press', 'release', 'wheel-up' or
// 'wheel-down'; button 'left', 'middle', 'right' or 'none'; the cell x, y;
// the modifier bits.
export function mouseKey(kind, button, x, y, mods) {
  return { t: ToWorker.key, key: 'Mouse', code: kind + ' ' + button + ' ' + x + ' ' + y, mods };
}

// Whether an error of the Worker (an error event's message, or a rejection's
// reason) is only the program's normal end: exit() ends it by throwing
// emscripten's ExitStatus.
export function isExitStatus(what) {
  if (what && typeof what === 'object') return what.name === 'ExitStatus';
  return String(what).includes('ExitStatus');
}
