// SPDX-License-Identifier: MIT
// The checks of the node tests: each failed check printed as it fails, and
// the run's end: status 0 when every check passed, 1 on a failed check or an
// error thrown.
'use strict';

let failures = 0;

function check(ok, what) {
  if (!ok) {
    ++failures;
    console.log('FAIL: ' + what);
  }
}

function run(main) {
  main().then(
    () => {
      console.log(failures ? failures + ' checks failed' : 'all checks passed');
      process.exit(failures ? 1 : 0);
    },
    (e) => {
      console.log('FAIL: ' + (e && e.stack ? e.stack : e));
      process.exit(1);
    },
  );
}

module.exports = { check, run };
