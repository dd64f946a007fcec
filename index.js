'use strict';
// barsmith: barcode symbols as SVG, EPS, PNG, RGBA pixels, module matrices or files, through named options
// (toSVG, toPNG, ... and their async forms), and createStream, the positional interface. `engine` says what
// makes them: "native", or "wasm" when the native module could not be loaded.
const engine = require('./src/binding/engine');
// `create` builds the API over another engine (barsmith/wasm uses it); it is not part of the package's API.
const { create, ...api } = require('./src/binding/api');

const createStream = engine.createStream || (() => {
  throw new Error('barsmith: createStream needs the native module; the WebAssembly engine offers the named API');
});

module.exports = { ...api, createStream, engine: engine.name, ready: Promise.resolve() };
