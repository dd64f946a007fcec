'use strict';
// The WebAssembly engine in Node.js: wasm/barsmith.wasm compiled and instantiated synchronously on first
// use, so that the calls are synchronous from the start and `ready` is only for code shared with browsers.
const fs = require('node:fs');
const path = require('node:path');
const { imports, engineOf } = require('./engine');

const FILE = path.join(__dirname, '..', '..', 'wasm', 'barsmith.wasm');

let instance;
function load() {
  if (!instance) {
    let bytes;
    try {
      bytes = fs.readFileSync(FILE);
    } catch (err) {
      throw new Error(`barsmith: the WebAssembly engine is not built (${FILE} is missing); run npm run build:wasm`,
        { cause: err });
    }
    instance = engineOf(new WebAssembly.Instance(new WebAssembly.Module(bytes), imports()));
  }
  return instance;
}

// `onFirstUse` is called once, before the first call reaches the module.
function nodeEngine(onFirstUse) {
  let first = onFirstUse;
  const get = () => {
    if (first) {
      const f = first;
      first = undefined;
      f();
    }
    return load();
  };
  return {
    name: 'wasm',
    render: (request) => get().render(request),
    capabilities: (id) => get().capabilities(id),
    version: () => get().version(),
  };
}

module.exports = { nodeEngine, load, FILE };
