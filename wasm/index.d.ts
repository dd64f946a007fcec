// barsmith/wasm: the named API of barsmith over the WebAssembly engine. toFile, the async forms and
// createStream need the native module and throw (or reject) saying so.
export * from '../index';
/** Always "wasm". */
export declare const engine: 'wasm';
