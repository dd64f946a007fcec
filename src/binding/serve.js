'use strict';
// `barsmith serve`: the HTTP handler at /barcode and the playground page at /.
const fs = require('node:fs');
const http = require('node:http');
const path = require('node:path');
const { createHandler } = require('./http');
const { catalog } = require('./catalog');

// The static playground of docs/playground/, which makes its symbols with the WebAssembly engine.
const PAGE_DIR = path.join(__dirname, '..', '..', 'docs', 'playground');
const ASSETS = {
  '/': ['index.html', 'text/html; charset=utf-8'],
  '/playground.js': ['playground.js', 'text/javascript; charset=utf-8'],
  '/playground.css': ['playground.css', 'text/css; charset=utf-8'],
  '/wasm/barsmith.mjs': ['../../wasm/barsmith.mjs', 'text/javascript; charset=utf-8'],
  '/wasm/barsmith.wasm': ['../../wasm/barsmith.wasm', 'application/wasm'],
};
// Made by npm run build:wasm; without them the page says that the engine is missing.
const BUILT = new Set(['/wasm/barsmith.mjs', '/wasm/barsmith.wasm']);

function sendStatic(req, res, body, type) {
  res.writeHead(200, {
    'Content-Type': type, 'Content-Length': body.length, 'Cache-Control': 'no-cache', 'X-Content-Type-Options': 'nosniff',
  });
  res.end(req.method === 'HEAD' ? undefined : body);
}

// An http.Server with the playground's routes; `limits` go to the handler.
function createServer(limits = {}) {
  const handler = createHandler(limits);
  const files = {};
  for (const [route, [file, type]] of Object.entries(ASSETS)) {
    if (BUILT.has(route) && !fs.existsSync(path.join(PAGE_DIR, file))) continue;
    files[route] = [fs.readFileSync(path.join(PAGE_DIR, file)), type];
  }
  const symbologies = Buffer.from(JSON.stringify(catalog()));
  return http.createServer((req, res) => {
    const q = req.url.indexOf('?');
    const route = q < 0 ? req.url : req.url.slice(0, q);
    if (route === '/barcode') {
      handler(req, res);
      return;
    }
    const known = route === '/symbologies.json' || Object.prototype.hasOwnProperty.call(files, route);
    if (known && req.method !== 'GET' && req.method !== 'HEAD') {
      res.writeHead(405, { Allow: 'GET, HEAD', 'Content-Type': 'application/json; charset=utf-8' });
      res.end(JSON.stringify({ error: `method ${req.method} is not allowed` }));
    } else if (route === '/symbologies.json') {
      sendStatic(req, res, symbologies, 'application/json; charset=utf-8');
    } else if (known) {
      sendStatic(req, res, ...files[route]);
    } else {
      res.writeHead(404, { 'Content-Type': 'application/json; charset=utf-8' });
      res.end(JSON.stringify({ error: `no such page: ${route.slice(0, 100)}` }));
    }
  });
}

const USAGE = `Usage: barsmith serve [--port N] [--host H]

Serves the barcode playground at http://H:N/ and barcodes at http://H:N/barcode?symbology=...&text=...
  --port N   port to listen on (default 8080; 0 picks a free one)
  --host H   address to bind (default 127.0.0.1: this machine only)
`;

function parseArgs(args) {
  const out = { port: 8080, host: '127.0.0.1' };
  for (let i = 0; i < args.length; i++) {
    let [flag, value] = args[i].split(/=(.*)/s);
    if (flag === '--help' || flag === '-h') return { help: true };
    if (flag !== '--port' && flag !== '--host') throw new Error(`unknown argument ${JSON.stringify(args[i])}`);
    if (value === undefined) {
      value = args[++i];
      if (value === undefined) throw new Error(`${flag} needs a value`);
    }
    if (flag === '--port') {
      if (!/^\d+$/.test(value) || Number(value) > 65535) throw new Error(`--port must be 0 to 65535, got ${JSON.stringify(value)}`);
      out.port = Number(value);
    } else {
      if (value === '') throw new Error('--host must not be empty');
      out.host = value;
    }
  }
  return out;
}

// Starts the server; resolves with it once it listens.
function serve({ port = 8080, host = '127.0.0.1', limits } = {}) {
  const server = createServer(limits);
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen({ port, host, backlog: 1024 }, () => {
      server.removeListener('error', reject);
      resolve(server);
    });
  });
}

function urlOf(server) {
  const { address, port } = server.address();
  return `http://${address.includes(':') ? `[${address}]` : address}:${port}/`;
}

// The command: returns the exit code for bad arguments, or keeps running until SIGINT/SIGTERM.
async function main(args, { stdout = process.stdout, stderr = process.stderr } = {}) {
  let opts;
  try {
    opts = parseArgs(args);
  } catch (err) {
    stderr.write(`barsmith serve: ${err.message}\n${USAGE}`);
    return 2;
  }
  if (opts.help) {
    stdout.write(USAGE);
    return 0;
  }
  let server;
  try {
    server = await serve(opts);
  } catch (err) {
    stderr.write(`barsmith serve: cannot listen on ${opts.host}:${opts.port}: ${err.message}\n`);
    return 1;
  }
  stdout.write(`barsmith playground: ${urlOf(server)}\n`);
  const stop = () => {
    server.close(() => process.exit(0));
    server.closeAllConnections(); // a browser's keep-alive connections would hold the close
  };
  process.once('SIGINT', stop);
  process.once('SIGTERM', stop);
  return undefined;
}

module.exports = { createServer, serve, main, parseArgs, urlOf };

if (require.main === module) {
  main(process.argv.slice(2)).then((code) => { if (code !== undefined) process.exitCode = code; });
}
