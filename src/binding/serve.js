'use strict';
// `barsmith serve`: the HTTP handler at /barcode and the playground page at /.
const fs = require('node:fs');
const http = require('node:http');
const os = require('node:os');
const path = require('node:path');
const { createHandler } = require('./http');
const { defaultInFlight } = require('./admission');

// Milliseconds a client may take: to send the request's headers, then its body; and an idle keep-alive
// connection stays open. Slow clients are cut off with 408 rather than hold a connection for minutes.
const TIMEOUTS = Object.freeze({ headers: 10000, body: 20000, keepAlive: 10000 });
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

function checkTimeouts(timeouts) {
  const out = { ...TIMEOUTS };
  for (const [name, value] of Object.entries(timeouts)) {
    if (!Object.prototype.hasOwnProperty.call(TIMEOUTS, name)) {
      throw new TypeError(`barsmith serve: unknown timeout ${JSON.stringify(name)}; valid: ${Object.keys(TIMEOUTS).join(', ')}`);
    }
    if (value === undefined) continue;
    if (!Number.isInteger(value) || value < 1) throw new TypeError(`barsmith serve: timeout "${name}" must be a positive integer (ms)`);
    out[name] = value;
  }
  return out;
}

// An http.Server with the playground's routes; `limits` go to the handler, `timeouts` (ms) bound slow clients.
function createServer(limits = {}, timeouts = {}) {
  const t = checkTimeouts(timeouts);
  const handler = createHandler({ bodyTimeout: t.body, ...limits });
  const files = {};
  for (const [route, [file, type]] of Object.entries(ASSETS)) {
    if (BUILT.has(route) && !fs.existsSync(path.join(PAGE_DIR, file))) continue;
    files[route] = [fs.readFileSync(path.join(PAGE_DIR, file)), type];
  }
  const symbologies = Buffer.from(JSON.stringify(catalog()));
  // The whole request within the headers' and the body's time; Node.js answers 408 itself if not (the handler
  // does so first for a slow body). Connections are checked every second rather than every 30.
  const server = http.createServer({
    headersTimeout: t.headers, requestTimeout: t.headers + t.body, connectionsCheckingInterval: Math.min(1000, t.headers),
  }, (req, res) => {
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
  server.keepAliveTimeout = t.keepAlive;
  return server;
}

const USAGE = `Usage: barsmith serve [--port N] [--host H] [--cors ORIGINS] [limits and timeouts]

Serves the barcode playground at http://H:N/ and barcodes at http://H:N/barcode?symbology=...&text=...
  --port N                port to listen on (default 8080; 0 picks a free one)
  --host H                address to bind (default 127.0.0.1: this machine only)
  --cors ORIGINS          origins whose pages may use the answers: * or a comma-separated list
                          such as https://shop.example (default: none)
  --max-in-flight N       heavy renders at once (default: one per core, less one)
  --max-queue N           heavy requests waiting; more are answered 503 (default 64)
  --headers-timeout S     seconds to send the request headers (default 10)
  --body-timeout S        seconds to send the request body; then 408 (default 20)
  --keep-alive-timeout S  seconds an idle connection stays open (default 10)
`;

// Flags that take a number: [key in limits or timeouts, least value, factor to the stored unit].
const NUMBERS = {
  '--max-in-flight': ['limits', 'maxInFlight', 1],
  '--max-queue': ['limits', 'maxQueue', 1],
  '--headers-timeout': ['timeouts', 'headers', 1000],
  '--body-timeout': ['timeouts', 'body', 1000],
  '--keep-alive-timeout': ['timeouts', 'keepAlive', 1000],
};

function parseArgs(args) {
  const out = { port: 8080, host: '127.0.0.1' };
  for (let i = 0; i < args.length; i++) {
    let [flag, value] = args[i].split(/=(.*)/s);
    if (flag === '--help' || flag === '-h') return { help: true };
    const number = Object.prototype.hasOwnProperty.call(NUMBERS, flag) ? NUMBERS[flag] : undefined;
    if (flag !== '--port' && flag !== '--host' && flag !== '--cors' && !number) {
      throw new Error(`unknown argument ${JSON.stringify(args[i])}`);
    }
    if (value === undefined) {
      value = args[++i];
      if (value === undefined) throw new Error(`${flag} needs a value`);
    }
    if (flag === '--port') {
      if (!/^\d+$/.test(value) || Number(value) > 65535) throw new Error(`--port must be 0 to 65535, got ${JSON.stringify(value)}`);
      out.port = Number(value);
    } else if (flag === '--host') {
      if (value === '') throw new Error('--host must not be empty');
      out.host = value;
    } else if (flag === '--cors') {
      const origins = value.split(',').map((o) => o.trim()).filter((o) => o !== '');
      if (origins.length === 0) throw new Error('--cors must be * or a list of origins');
      (out.limits ??= {}).cors = value.trim() === '*' ? '*' : origins;
    } else {
      const [group, key, unit] = number;
      const seconds = unit > 1;
      if (!(seconds ? /^\d+(\.\d+)?$/ : /^\d+$/).test(value) || !(Number(value) * unit >= 1)) {
        throw new Error(`${flag} must be a positive ${seconds ? 'number of seconds' : 'integer'}, got ${JSON.stringify(value)}`);
      }
      (out[group] ??= {})[key] = Math.round(Number(value) * unit);
    }
  }
  return out;
}

// Starts the server; resolves with it once it listens.
function serve({ port = 8080, host = '127.0.0.1', limits, timeouts } = {}) {
  const server = createServer(limits, timeouts);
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
  // The renders run on the thread pool: one thread per core (4 at least, as by default), unless the
  // environment says otherwise. Set before the pool's first use, which makes it.
  if (!process.env.UV_THREADPOOL_SIZE) process.env.UV_THREADPOOL_SIZE = String(Math.max(4, os.availableParallelism()));
  opts.limits = { maxInFlight: defaultInFlight(), ...opts.limits };
  let server;
  try {
    server = await serve(opts);
  } catch (err) {
    if (err instanceof TypeError) { // a limit the handler refuses, e.g. an origin of --cors
      stderr.write(`${err.message.replace(/^barsmith\/http:/, 'barsmith serve:')}\n${USAGE}`);
      return 2;
    }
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

module.exports = { createServer, serve, main, parseArgs, urlOf, TIMEOUTS };

if (require.main === module) {
  main(process.argv.slice(2)).then((code) => { if (code !== undefined) process.exitCode = code; });
}
