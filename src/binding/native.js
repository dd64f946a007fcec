'use strict';
// The native module, built by node-gyp; one instance per thread that loads it.
module.exports = require('../../build/Release/barsmith.node');
