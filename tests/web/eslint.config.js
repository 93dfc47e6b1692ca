// SPDX-License-Identifier: MIT
// ESLint over every JavaScript file of the tree (make lint-js runs it from
// the top folder, so the patterns are the tree's paths): the recommended
// rules and one dialect, modern JavaScript, in each of the four places a
// file runs (the page, the Worker, the service worker, node).
'use strict';

const js = require('@eslint/js');
const globals = require('globals');

// What the Worker's scripts find at run time: emscripten's runtime, the
// library's helpers (web_lib.js), the protocols' constants (taken in before
// them as scripts) and the compiler's own functions for its libraries.
const emscripten = Object.fromEntries(
  [
    'Module',
    'HEAPU8',
    'HEAPU32',
    'Asyncify',
    'UTF8ToString',
    'stringToUTF8',
    'err',
    'mergeInto',
    'LibraryManager',
    'autoAddDeps',
    'PageEvents',
    'CountFiles',
    'ToPage',
    'ToWorker',
    'isExitStatus',
    'ToBench',
    'ToBenchWorker',
  ].map((name) => [name, 'readonly']),
);

module.exports = [
  { ignores: ['**/node_modules/', 'build*/'] },
  js.configs.recommended,
  {
    rules: {
      'no-var': 'error',
      'prefer-const': 'error',
      'no-unused-vars': ['error', { args: 'none', caughtErrors: 'none' }],
      // An empty catch says that the failure changes nothing (a comment
      // says why where it is not plain).
      'no-empty': ['error', { allowEmptyCatch: true }],
    },
  },
  {
    files: ['console/web/site/**/*.js', 'bench/web/bench_protocol.js'],
    languageOptions: { sourceType: 'module', globals: globals.browser },
  },
  {
    files: ['console/web/site/sw.js'],
    languageOptions: { sourceType: 'script', globals: globals.serviceworker },
  },
  {
    files: ['console/web/web_lib.js', 'console/web/worker_pre.js', 'bench/web/bench_pre.js'],
    languageOptions: { sourceType: 'script', globals: { ...globals.worker, ...emscripten } },
  },
  {
    // The helpers and the library's tables are named by the library, and
    // the protocols' constants by protocol.js.
    files: ['console/web/web_lib.js', 'console/web/worker_pre.js', 'bench/web/bench_pre.js'],
    rules: { 'no-unused-vars': ['error', { args: 'none', caughtErrors: 'none', varsIgnorePattern: '^Library' }] },
  },
  {
    // The tests in node, with the functions they hand to the page.
    files: ['tests/web/**/*.js'],
    languageOptions: { sourceType: 'commonjs', globals: { ...globals.node, ...globals.browser, gubTest: 'readonly' } },
  },
];
