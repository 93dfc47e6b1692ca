// SPDX-License-Identifier: MIT
// The benchmark's own messages (make bench-web), beside the program's
// (console/web/site/protocol.js): only the bench's build of the Worker
// (bench_pre.js) knows them, and only tests/web/bench.js sends them.
//
//   kind          direction       fields
//   ------------  --------------  ---------------------------------------------
//   size-ahead    page -> Worker  on: whether count files are given their
//                                 whole size before the first write
//   gather        page -> Worker  bytes: how many bytes of batches a count file
//                                 gathers before one write (0: none)
//   yield         page -> Worker  on: whether the program's looks for keys
//                                 between batches yield to the Worker's
//                                 messages (off: answered at once)
//   limit         page -> Worker  name, bytes: write that many bytes to the
//                                 file name, 1 MiB at a time (the limit)
//   limit         Worker -> page  name; bytes: written; ms: from the first
//                                 write to the end of the close (-1: failed)
//   bench-closed  Worker -> page  name; bytes: written; ms: from the first
//                                 write to the end of the close, for each
//                                 count file the program closes
//
// An ES module for bench.js; the bench's Worker takes it in as a --pre-js
// with its `export`s dropped, as the site's protocol.

// Messages of the bench to the Worker.
export const ToBenchWorker = Object.freeze({
  sizeAhead: 'size-ahead',
  gather: 'gather',
  yields: 'yield',
  limit: 'limit',
});

// Messages of the Worker to the bench.
export const ToBench = Object.freeze({
  limit: 'limit',
  closed: 'bench-closed',
});
