'use strict';
// barsmith/wasm in Node.js (CommonJS): the named API over the WebAssembly engine, with no native module.
const { create } = require('../src/binding/api');
const { nodeEngine } = require('../src/wasm/node');

module.exports = { ...create(nodeEngine()), engine: 'wasm', ready: Promise.resolve() };
