'use strict';
// Runs build-wasm/render_corpus.wasm, the render corpus printer built by `npm run build:wasm -- --corpus`,
// under Node.js's WASI; prints the manifest as the native printer does.
const fs = require('node:fs');
const path = require('node:path');
const { WASI } = require('node:wasi');
const { imports } = require('../src/wasm/engine');

const wasi = new WASI({ version: 'preview1', args: ['render_corpus'], env: {}, returnOnExit: true });
const bytes = fs.readFileSync(path.join(__dirname, '..', 'build-wasm', 'render_corpus.wasm'));
const instance = new WebAssembly.Instance(new WebAssembly.Module(bytes),
  { ...imports(), ...wasi.getImportObject() });
process.exitCode = wasi.start(instance);
