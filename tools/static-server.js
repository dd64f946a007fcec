'use strict';
// A static file server for the WebAssembly engine's pages: the checkout (or an installed package) as it is,
// with the media types browsers need for ES modules and WebAssembly.
//   node tools/static-server.js [PORT]   then open http://127.0.0.1:PORT/docs/playground/
const fs = require('node:fs');
const http = require('node:http');
const path = require('node:path');

const TYPES = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8', '.mjs': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8', '.json': 'application/json; charset=utf-8', '.wasm': 'application/wasm',
  '.png': 'image/png', '.svg': 'image/svg+xml',
};

// An http.Server for the files under `root`; paths outside it are not found.
function createStaticServer(root) {
  const base = path.resolve(root);
  return http.createServer((req, res) => {
    const route = decodeURIComponent(new URL(req.url, 'http://localhost').pathname);
    let file = path.resolve(base, `.${route}`);
    if (file !== base && !file.startsWith(base + path.sep)) file = undefined;
    else if (route.endsWith('/')) file = path.join(file, 'index.html');
    fs.readFile(file || '', (err, body) => {
      if (err || req.method !== 'GET' && req.method !== 'HEAD') {
        res.writeHead(err ? 404 : 405, { 'Content-Type': 'text/plain' });
        res.end(err ? 'not found' : 'method not allowed');
        return;
      }
      res.writeHead(200, { 'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream',
        'Content-Length': body.length, 'Cache-Control': 'no-cache' });
      res.end(req.method === 'HEAD' ? undefined : body);
    });
  });
}

if (require.main === module) {
  const port = Number(process.argv[2] || 8000);
  createStaticServer(path.join(__dirname, '..')).listen(port, '127.0.0.1', function () {
    process.stdout.write(`http://127.0.0.1:${this.address().port}/docs/playground/\n`);
  });
}

module.exports = { createStaticServer };
