// SPDX-License-Identifier: MIT
// The Worker's set-up before the program starts (--pre-js, after the
// protocol's constants, site/protocol.js): the page's messages handed to the
// key events' queue, the program's output and its end told to the page. The
// queue and the count files are web_lib.js's helpers (PageEvents,
// CountFiles): defined after this script, they are called only from the
// handlers below, once the program runs.

self.addEventListener('message', ({ data }) => {
  if (data.t === ToWorker.key) PageEvents.key(data);
  else if (data.t === ToWorker.paste) PageEvents.paste(data.text);
});

const gubLog = (text) => postMessage({ t: ToPage.log, text: String(text) });
Module.print = gubLog;
Module.printErr = gubLog;

// The end: the files still open closed (CountFiles.closeAll), then the
// status.
Module.onExit = (status) => {
  CountFiles.closeAll();
  postMessage({ t: ToPage.end, status, interrupted: !!Module.gubInterrupted });
};
Module.onAbort = (what) => {
  CountFiles.closeAll();
  postMessage({ t: ToPage.end, status: null, interrupted: false, error: String(what) });
};

// exit() ends the program by throwing ExitStatus, which would show as an
// uncaught error in the Worker: it is the normal end. Every end comes from
// one of Asyncify's wake-ups (a key, a yield, a file opened), which throws
// it on out of the event's handler; it is no Error, so that Chromium's
// message says only "Uncaught [object Object]": it is known by the object.
self.addEventListener('error', (e) => {
  if ((e.error && isExitStatus(e.error)) || (e.message && isExitStatus(e.message))) e.preventDefault();
});
self.addEventListener('unhandledrejection', (e) => {
  if (e.reason && isExitStatus(e.reason)) e.preventDefault();
});
