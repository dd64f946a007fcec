'use strict';
// barsmith/http: a request handler serving barcodes over HTTP (node:http, Express, Connect).
module.exports = require('./src/binding/http');
