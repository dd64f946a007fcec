'use strict';
// Run by `npm install` when node-gyp cannot build the native module (no C++ compiler, no Python): the
// install goes on, and barsmith uses its WebAssembly engine.
const fs = require('node:fs');
const path = require('node:path');

const wasm = fs.existsSync(path.join(__dirname, '..', 'wasm', 'barsmith.wasm'));
process.stderr.write(wasm ?
  'barsmith: the native module could not be built; barsmith will use its WebAssembly engine (slower, no toFile ' +
  'or async forms). Install a C++ compiler and run npm rebuild barsmith for the native module.\n' :
  'barsmith: the native module could not be built, and this copy has no WebAssembly engine either ' +
  '(run npm run build:wasm with emscripten installed).\n');
