'use strict';
// barsmith: barcode symbols as SVG or EPS text, or as RGB pixels.
const binding = require('./build/Release/barsmith.node');

module.exports = { createStream: binding.createStream };
