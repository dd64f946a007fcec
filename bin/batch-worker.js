'use strict';
// One batch-mode worker thread: makes the symbols of each chunk of rows it is sent and answers with the
// files for the main thread to write (creating files does not get faster from many threads at once, it
// only contends). A null message ends it.
const { parentPort, workerData } = require('node:worker_threads');
const { makeChunk } = require('./batch-row');

parentPort.on('message', (rows) => {
  if (rows === null) {
    parentPort.close();
    return;
  }
  parentPort.postMessage(makeChunk(rows, workerData));
});
