'use strict';
// One batch-mode worker thread: makes and writes the symbols of each chunk of rows it is sent, and answers
// with the count done and the failures. A null message ends it.
const { parentPort, workerData } = require('node:worker_threads');
const { makeChunk } = require('./batch-row');

parentPort.on('message', (rows) => {
  if (rows === null) {
    parentPort.close();
    return;
  }
  parentPort.postMessage(makeChunk(rows, workerData));
});
