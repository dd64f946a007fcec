'use strict';
// barsmith: barcode symbols as SVG, EPS, PNG, RGBA pixels, module matrices or files, through named options
// (toSVG, toPNG, ... and their async forms), and createStream, the positional interface.
const native = require('./src/binding/native');
const api = require('./src/binding/api');

module.exports = { ...api, createStream: native.createStream };
