// The Worker's set-up before the program starts (--pre-js): the queue of key
// events from the page, the count files' table, and the report of the end.
Module.gubEvents = [];
Module.gubWaiter = null;
Module.gubInterrupted = false;
Module.gubFiles = {};
Module.gubNextFile = 1;
Module.gubLog = function (s) {
  postMessage({ t: 'log', text: String(s) });
};

self.addEventListener('message', function (m) {
  var d = m.data;
  if (d.t === 'key') {
    Module.gubEvents.push(d);
    if (Module.gubWaiter) Module.gubWaiter();
  }
});

// Files still open at the end (a failure path ends the program without
// closing its stream) are closed, so that the page can read them at once.
function gubCloseAll() {
  for (var id in Module.gubFiles) {
    try {
      Module.gubFiles[id].handle.flush();
      Module.gubFiles[id].handle.close();
    } catch (e) {}
  }
  Module.gubFiles = {};
}

Module.onExit = function (status) {
  gubCloseAll();
  postMessage({ t: 'end', status: status, interrupted: Module.gubInterrupted });
};
Module.onAbort = function (what) {
  gubCloseAll();
  postMessage({ t: 'end', status: null, interrupted: false, error: String(what) });
};
Module.print = function (s) {
  postMessage({ t: 'log', text: s });
};
Module.printErr = Module.print;

// exit() ends the program by throwing ExitStatus, which would show as an
// uncaught error in the Worker: it is the normal end.
self.addEventListener('error', function (e) {
  if (e.message && e.message.indexOf('ExitStatus') >= 0) e.preventDefault();
});
self.addEventListener('unhandledrejection', function (e) {
  if (e.reason && e.reason.name === 'ExitStatus') e.preventDefault();
});
