'use strict';
// The engine under the named API: the native module, or the WebAssembly build when the native module cannot
// be loaded (no compiler at install time) or BARSMITH_ENGINE=wasm asks for it. BARSMITH_ENGINE=native
// refuses the fallback.
const choice = process.env.BARSMITH_ENGINE;
if (choice !== undefined && choice !== '' && choice !== 'native' && choice !== 'wasm') {
  throw new Error(`barsmith: BARSMITH_ENGINE must be "native" or "wasm", got ${JSON.stringify(choice)}`);
}

let engine;
if (choice !== 'wasm') {
  try {
    engine = { ...require('./native'), name: 'native' };
  } catch (err) {
    if (choice === 'native') throw err;
    const reason = String(err && err.message).split('\n')[0];
    engine = require('../wasm/node').nodeEngine(() => {
      process.stderr.write(`barsmith: the native module could not be loaded (${reason}); using the WebAssembly engine\n`);
    });
  }
} else {
  engine = require('../wasm/node').nodeEngine();
}

module.exports = engine;
