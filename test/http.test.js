'use strict';
// barsmith/http over real HTTP on the loopback address: formats, named options, errors, limits, caching,
// middleware use, and 1,000 concurrent requests.
const test = require('node:test');
const assert = require('node:assert');
const http = require('node:http');
const path = require('node:path');
const { spawn, spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const { readFileSync } = fs;
const barsmith = require('..');
const { createHandler, defaults } = require('../http');

const readerPath = require.resolve('zxing-wasm/reader');
const { readBarcodesFromImageFile, setZXingModuleOverrides } = require(readerPath);
setZXingModuleOverrides({
  wasmBinary: readFileSync(readerPath.replace(/cjs\/reader\/index\.js$/, 'reader/zxing_reader.wasm')),
});

const agent = new http.Agent({ keepAlive: true, maxSockets: Infinity });

function listen(handler) {
  return new Promise((resolve) => {
    const server = http.createServer(handler);
    server.listen({ port: 0, host: '127.0.0.1', backlog: 2048 }, () => {
      resolve({ server, base: `http://127.0.0.1:${server.address().port}` });
    });
  });
}

function request(url, { method = 'GET', headers = {}, body, chunked = false } = {}) {
  return new Promise((resolve, reject) => {
    const req = http.request(url, { method, headers, agent }, (res) => {
      const chunks = [];
      res.on('data', (c) => chunks.push(c));
      res.on('end', () => resolve({ status: res.statusCode, headers: res.headers, body: Buffer.concat(chunks) }));
      res.on('error', reject);
    });
    req.on('error', reject);
    if (body !== undefined && chunked) {
      // Written in pieces without a Content-Length.
      for (let i = 0; i < body.length; i += 1000) req.write(body.subarray(i, i + 1000));
    } else if (body !== undefined) {
      req.setHeader('Content-Length', Buffer.byteLength(body));
      req.write(body);
    }
    req.end();
  });
}

const postJson = (url, value, extra = {}) => request(url, {
  method: 'POST', headers: { 'Content-Type': 'application/json' }, body: Buffer.from(JSON.stringify(value)), ...extra,
});

// Query string of API options: booleans and numbers as their text.
const query = (options) => new URLSearchParams(Object.entries(options).map(([k, v]) => [k, String(v)])).toString();

let base;
let server;
test.before(async () => ({ server, base } = await listen(createHandler())));
test.after(() => {
  server.close();
  agent.destroy();
});

test('every format with its type, length and cache headers, the same bytes as the API', async () => {
  const options = { symbology: 'qrcode', text: 'Hello', scale: 3 };
  const cases = [
    ['svg', 'image/svg+xml; charset=utf-8', barsmith.toSVG(options)],
    ['png', 'image/png', barsmith.toPNG(options)],
    ['eps', 'application/postscript', barsmith.toEPS(options)],
  ];
  for (const [format, type, expected] of cases) {
    const res = await request(`${base}/?${query({ ...options, format })}`);
    assert.strictEqual(res.status, 200, format);
    assert.strictEqual(res.headers['content-type'], type);
    assert.strictEqual(Number(res.headers['content-length']), res.body.length);
    assert.strictEqual(res.headers['cache-control'], `public, max-age=${defaults.maxAge}`);
    assert.match(res.headers.etag, /^"[\w-]+"$/);
    assert.strictEqual(res.headers['x-content-type-options'], 'nosniff');
    assert.deepStrictEqual(res.body, Buffer.from(expected), format);
  }
  // SVG is the default format, and the PNG is a real symbol.
  const svg = await request(`${base}/?symbology=qrcode&text=Hello&scale=3`);
  assert.strictEqual(svg.body.toString(), cases[0][2]);
  const png = await request(`${base}/?symbology=qrcode&text=Hello&scale=3&format=png`);
  const found = await readBarcodesFromImageFile(new Blob([png.body]), { formats: ['QRCode'] });
  assert.deepStrictEqual(found.map((f) => f.text), ['Hello']);
});

test('named options as query parameters and as a JSON body give what the API gives', async () => {
  const cases = [
    { symbology: 'qrcode', text: 'Hello', eccLevel: 'H', version: 3, mask: 2, scale: 2.5, border: 2, box: true,
      foreground: '#112233', background: 'ffeeddcc', rotate: 90, caption: 'caption' },
    { symbology: 58, text: 'Line\\nbreak', escapes: true, eci: 26, fullMultibyte: false },
    { symbology: 'code128', text: 'Hi 123', height: 30, whitespace: 4, bind: true, border: 1, showText: false },
    { symbology: 'code39', text: 'ABC', checkDigit: true, smallText: true, boldText: true, readerInit: false },
    { symbology: 'datamatrix', text: '[01]09501101530003', gs1: true, shape: 'square' },
    { symbology: 'dotcode', text: 'Dots', dots: true, dotSize: 1.2, columns: 20 },
    { symbology: 'pdf417', text: 'PDF417', eccLevel: 3, columns: 4, cmyk: true },
    { symbology: 'ean13', text: '590123412345+12', addonGap: 9 },
    { symbology: 'msi-plessey', text: '1234', checkDigit: 'mod11-mod10' },
    { symbology: 'ean13-cc', text: '[99]1234-abcd', gs1: true, primary: '331234567890', component: 'cc-b' },
  ];
  for (const options of cases) {
    const expected = Buffer.from(barsmith.toSVG(options));
    const name = JSON.stringify(options);
    const got = await request(`${base}/?${query(options)}`);
    assert.strictEqual(got.status, 200, `${name}: ${got.body}`);
    assert.deepStrictEqual(got.body, expected, name);
    const posted = await postJson(base, options);
    assert.strictEqual(posted.status, 200, `${name}: ${posted.body}`);
    assert.deepStrictEqual(posted.body, expected, name);
    assert.strictEqual(posted.headers['cache-control'], 'no-store');
    assert.strictEqual(posted.headers.etag, undefined);
  }
  // The same for a form-encoded body; booleans also as 1/0 and on/off.
  const form = await request(base, {
    method: 'POST', headers: { 'Content-Type': 'application/x-www-form-urlencoded' },
    body: Buffer.from('symbology=code128&text=Hi&showText=0&bind=on&border=2'),
  });
  assert.deepStrictEqual(form.body,
    Buffer.from(barsmith.toSVG({ symbology: 'code128', text: 'Hi', showText: false, bind: true, border: 2 })));
});

test('a warning comes back in a header with the symbol', async () => {
  const res = await request(`${base}/?symbology=codeone&text=123&version=S&eci=3`);
  assert.strictEqual(res.status, 200);
  assert.match(res.headers['x-barsmith-warning'], /^Warning 511: /);
});

test('each error is a JSON body naming the problem, never a stack trace', async () => {
  const json = { 'Content-Type': 'application/json' };
  const cases = [
    // [request, status, parameter, message pattern, library code]
    ['?text=Hi', 400, 'symbology', /"symbology" is required/],
    ['?symbology=nosuch&text=Hi', 400, 'symbology', /symbology name or number, got "nosuch"/],
    ['?symbology=9999&text=Hi', 400, 'symbology', /got "9999"/],
    ['?symbology=qrcode', 400, 'text', /"text" is required/],
    ['?symbology=qrcode&text=Hi&format=gif', 400, 'format', /one of svg, png, eps/],
    ['?symbology=qrcode&text=Hi&colour=red', 400, 'colour', /unknown parameter "colour"/],
    ['?symbology=code128&text=Hi&eccLevel=H', 400, 'eccLevel', /unknown parameter "eccLevel" for code128/],
    ['?symbology=qrcode&text=Hi&onWarning=x', 400, 'onWarning', /unknown parameter/],
    ['?symbology=qrcode&text=Hi&scale=big', 400, 'scale', /"scale" must be a number, got "big"/],
    ['?symbology=qrcode&text=Hi&box=maybe', 400, 'box', /"box" must be true or false/],
    ['?symbology=qrcode&text=Hi&version=41', 400, 'version', /"version" must be an integer from 1 to 40/],
    ['?symbology=qrcode&text=Hi&eccLevel=Z', 400, 'eccLevel', /"eccLevel" of qrcode must be one of/],
    ['?symbology=qrcode&text=Hi&foreground=red', 400, 'foreground', /colour/],
    ['?symbology=qrcode&text=Hi&rotate=45', 400, 'rotate', /0, 90, 180, 270/],
    ['?symbology=qrcode&text=Hi&text=Ho', 400, 'text', /more than once/],
    ['?symbology=ean13&text=abc', 400, 'text', /^Error 284: Invalid characters in data$/, 6],
    ['?symbology=qrcode&text=Hello%20world&version=1&eccLevel=H', 400, 'text', /^Error \d+: .*too long/i, 5],
    [{ method: 'POST', headers: json, body: Buffer.from('{"symbology":') }, 400, undefined, /not valid JSON/],
    [{ method: 'POST', headers: json, body: Buffer.from('["qrcode"]') }, 400, undefined, /JSON object/],
    [{ method: 'POST', headers: json, body: Buffer.from('{"symbology":"qrcode","text":5}') }, 400, 'text',
      /"text" must be a string/],
    [{ method: 'POST', headers: json, body: Buffer.from('{"symbology":"qrcode","text":"a","scale":"x"}') }, 400,
      'scale', /must be a number/],
    [{ method: 'POST', headers: json, body: Buffer.from('{"symbology":"qrcode","text":"a","box":1}') }, 400, 'box',
      /"box" must be true or false, got 1/],
    [{ method: 'POST', headers: { 'Content-Type': 'text/plain' }, body: Buffer.from('x') }, 415, undefined,
      /application\/json/],
    [{ method: 'PUT' }, 405, undefined, /PUT is not allowed/],
  ];
  for (const [req, status, parameter, pattern, code] of cases) {
    const res = typeof req === 'string' ? await request(base + req) : await request(base, req);
    const name = typeof req === 'string' ? req : `${req.method} ${req.body}`;
    assert.strictEqual(res.status, status, name);
    assert.strictEqual(res.headers['content-type'], 'application/json; charset=utf-8', name);
    assert.strictEqual(res.headers['cache-control'], 'no-store', name);
    assert.strictEqual(Number(res.headers['content-length']), res.body.length, name);
    const body = JSON.parse(res.body);
    assert.match(body.error, pattern, name);
    assert.strictEqual(body.parameter, parameter, name);
    assert.strictEqual(body.code, code, name);
    assert.doesNotMatch(res.body.toString(), /\bat .*\.js:\d+|Error: barsmith/, name);
  }
  const put = await request(base, { method: 'PUT' });
  assert.strictEqual(put.headers.allow, 'GET, HEAD, POST, OPTIONS');
});

test('each limit reached is served and one past it is refused', async () => {
  // QR Code "Hello" is 21 modules and a quiet zone of 4 on each side: 58 x 58 pixels at scale 1, 174 x 174 = 30276
  // at scale 3.
  const limits = { maxDataLength: 10, maxScale: 3, maxPixels: 30276, maxBodyBytes: 200 };
  const { server: s, base: b } = await listen(createHandler(limits));
  try {
    const cases = [
      // [query, ok, limit]: data length counts UTF-8 bytes
      [{ symbology: 'qrcode', text: '0123456789' }, true],
      [{ symbology: 'qrcode', text: '0123456789a' }, false, 'maxDataLength', 'text'],
      [{ symbology: 'qrcode', text: 'ééééé' }, true],
      [{ symbology: 'qrcode', text: 'éééééa' }, false, 'maxDataLength', 'text'],
      [{ symbology: 'qrcode', text: 'Hello', scale: 3 }, true],
      [{ symbology: 'qrcode', text: 'Hello', scale: 3.01 }, false, 'maxScale', 'scale'],
      ...['svg', 'png', 'eps'].flatMap((format) => [
        [{ symbology: 'qrcode', text: 'Hello', scale: 3, format }, true],
        [{ symbology: 'qrcode', text: 'Hello', scale: 3, whitespace: 1, format }, false, 'maxPixels', 'scale'],
      ]),
    ];
    for (const [options, ok, limit, parameter] of cases) {
      const res = await request(`${b}/?${query(options)}`);
      const name = JSON.stringify(options);
      assert.strictEqual(res.status, ok ? 200 : 400, `${name}: ${res.body}`);
      if (!ok) assert.deepStrictEqual([JSON.parse(res.body).limit, JSON.parse(res.body).parameter], [limit, parameter]);
    }
    // One pixel fewer refuses the symbol that just fitted, in every format.
    const { server: s2, base: b2 } = await listen(createHandler({ ...limits, maxPixels: 30275 }));
    for (const format of ['svg', 'png', 'eps']) {
      const res = await request(`${b2}/?symbology=qrcode&text=Hello&scale=3&format=${format}`);
      assert.strictEqual(res.status, 400, format);
      assert.match(JSON.parse(res.body).error, /30276 pixels .* limit is 30275/);
    }
    s2.close();

    // The body limit, with and without a Content-Length.
    const body = (size) => {
      const json = JSON.stringify({ symbology: 'qrcode', text: 'Hi' });
      return Buffer.from(json.slice(0, -1) + ' '.repeat(size - json.length) + '}');
    };
    for (const chunked of [false, true]) {
      const fits = await request(b, { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: body(200), chunked });
      assert.strictEqual(fits.status, 200, `chunked ${chunked}: ${fits.body}`);
      const over = await request(b, { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: body(201), chunked });
      assert.strictEqual(over.status, 413, `chunked ${chunked}`);
      assert.deepStrictEqual(JSON.parse(over.body), { error: 'the request body is larger than 200 bytes', limit: 'maxBodyBytes' });
    }
  } finally {
    s.close();
  }
  // The bitmap of MaxiCode is larger than its SVG; its PNG is held to the limit all the same.
  const maxi = barsmith.toImage({ symbology: 'maxicode', text: 'MaxiCode' });
  const pixels = maxi.width * maxi.height;
  for (const [maxPixels, status] of [[pixels, 200], [pixels - 1, 400]]) {
    const { server: s3, base: b3 } = await listen(createHandler({ maxPixels }));
    const res = await request(`${b3}/?symbology=maxicode&text=MaxiCode&format=png`);
    s3.close();
    assert.strictEqual(res.status, status, `maxPixels ${maxPixels}`);
  }
  // Bitmaps too large are refused before they are drawn: a large MaxiCode, and dots at a tiny scale, which the
  // bitmap draws at scale 1 while the SVG shrinks.
  const api = require('../src/binding/api');
  const drawn = test.mock.method(api, 'toPNGAsync', async () => { throw new Error('drawn'); });
  try {
    for (const q of ['symbology=maxicode&text=MaxiCode&scale=20',
      'symbology=qrcode&text=A&dots=true&whitespace=1000&border=1000&box=true&scale=0.01']) {
      const res = await request(`${base}/?${q}&format=png`);
      assert.match(JSON.parse(res.body).error, /^the image would be about \d+ pixels/, q);
    }
    assert.strictEqual(drawn.mock.callCount(), 0);
  } finally {
    drawn.mock.restore();
  }
  // Small scales are held to the bitmap's size all the same.
  for (const o of [{ symbology: 'code128', text: 'A', scale: 0.3 }, { symbology: 'qrcode', text: 'A', dots: true, scale: 0.3 }]) {
    const img = barsmith.toImage(o);
    for (const [maxPixels, status] of [[img.width * img.height, 200], [img.width * img.height - 1, 400]]) {
      const { server: s4, base: b4 } = await listen(createHandler({ maxPixels }));
      const res = await request(`${b4}/?${query({ ...o, format: 'png' })}`);
      s4.close();
      assert.strictEqual(res.status, status, `${JSON.stringify(o)} maxPixels ${maxPixels}`);
    }
  }
  assert.throws(() => createHandler({ maxPixel: 5 }), TypeError);
  assert.throws(() => createHandler({ maxPixels: -1 }), TypeError);
});

test('GET answers can be revalidated; HEAD has the headers without the body', async () => {
  const url = `${base}/?symbology=qrcode&text=Cache&format=png`;
  const first = await request(url);
  const again = await request(url, { headers: { 'If-None-Match': first.headers.etag } });
  assert.strictEqual(again.status, 304);
  assert.strictEqual(again.body.length, 0);
  assert.strictEqual(again.headers.etag, first.headers.etag);
  const other = await request(url, { headers: { 'If-None-Match': '"other"' } });
  assert.strictEqual(other.status, 200);
  const head = await request(url, { method: 'HEAD' });
  assert.strictEqual(head.status, 200);
  assert.strictEqual(head.body.length, 0);
  assert.strictEqual(head.headers['content-length'], String(first.body.length));
  assert.strictEqual(head.headers['content-type'], 'image/png');
});

test('as middleware: mounted under a path, with a body parsed earlier, passing its failures to next', async () => {
  const handler = createHandler();
  const seen = [];
  const app = (req, res) => {
    const next = (err) => {
      seen.push(err);
      res.writeHead(err ? 500 : 404);
      res.end();
    };
    if (!req.url.startsWith('/barcode')) return next();
    req.url = req.url.slice('/barcode'.length) || '/'; // as Express and Connect do for a mount path
    if (req.headers['x-parsed']) {
      req.body = JSON.parse(req.headers['x-parsed']); // as express.json() leaves it
      req._body = true;
    }
    return handler(req, res, next);
  };
  const { server: s, base: b } = await listen(app);
  try {
    const got = await request(`${b}/barcode?symbology=qrcode&text=Mounted`);
    assert.strictEqual(got.body.toString(), barsmith.toSVG({ symbology: 'qrcode', text: 'Mounted' }));
    const parsed = await request(`${b}/barcode`, {
      method: 'POST', headers: { 'X-Parsed': JSON.stringify({ symbology: 'code128', text: 'Parsed' }) },
    });
    assert.strictEqual(parsed.body.toString(), barsmith.toSVG({ symbology: 'code128', text: 'Parsed' }));
    assert.strictEqual((await request(`${b}/other`)).status, 404);
    assert.deepStrictEqual(seen, [undefined]);
  } finally {
    s.close();
  }
});

test('an unexpected failure is a bare 500 without next, and goes to next when there is one', async (t) => {
  const api = require('../src/binding/api');
  t.mock.method(api, 'toSVGAsync', async () => { throw new Error('boom at /secret/file.js:1'); });
  const logged = t.mock.method(console, 'error', () => {});
  const url = '/?symbology=qrcode&text=Hi&format=svg';
  const plain = await request(base + url);
  assert.strictEqual(plain.status, 500);
  assert.deepStrictEqual(JSON.parse(plain.body), { error: 'internal error' });
  assert.strictEqual(logged.mock.callCount(), 1);
  const handler = createHandler();
  const { server: s, base: b } = await listen((req, res) => handler(req, res, (err) => {
    res.writeHead(502);
    res.end(err.message);
  }));
  const passed = await request(b + url);
  s.close();
  assert.deepStrictEqual([passed.status, passed.body.toString()], [502, 'boom at /secret/file.js:1']);
});

test('only the async API is used, so renders leave the event loop free', async (t) => {
  const api = require('../src/binding/api');
  for (const name of ['toSVG', 'toPNG', 'toEPS', 'toImage', 'toMatrix']) {
    t.mock.method(api, name, () => { throw new Error(`${name} blocks the event loop`); });
  }
  for (const format of ['svg', 'png', 'eps']) {
    const res = await request(`${base}/?symbology=qrcode&text=Async&format=${format}`);
    assert.strictEqual(res.status, 200, `${format}: ${res.body}`);
  }
});

test('the package exposes barsmith/http beside barsmith', () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'barsmith-pkg-'));
  try {
    fs.mkdirSync(path.join(dir, 'node_modules'));
    fs.symlinkSync(path.join(__dirname, '..'), path.join(dir, 'node_modules', 'barsmith'), 'dir');
    const r = spawnSync(process.execPath, ['-e', `
      const { createHandler } = require('barsmith/http');
      const { toSVG } = require('barsmith');
      console.log(typeof createHandler(), typeof toSVG);`], { cwd: dir, encoding: 'utf8' });
    assert.strictEqual(r.stdout.trim(), 'function function', r.stderr);
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});

test('the types of barsmith/http compile under --strict', (t) => {
  let tsc;
  try {
    tsc = require.resolve('typescript/bin/tsc', { paths: [path.join(__dirname, '..')] });
  } catch {
    t.skip('typescript not installed');
    return;
  }
  const r = spawnSync(process.execPath, [tsc, '--noEmit', '--strict', path.join(__dirname, 'types', 'http.ts')],
    { encoding: 'utf8' });
  assert.strictEqual(r.status, 0, r.stdout + r.stderr);
});

// A server in its own process, so that its memory is measured alone; GET /memory collects garbage first.
function startServer() {
  const script = `
    const http = require('node:http');
    const { createHandler } = require(${JSON.stringify(path.join(__dirname, '..', 'http'))});
    const handler = createHandler();
    const server = http.createServer((req, res) => {
      if (req.url !== '/memory') return handler(req, res);
      global.gc();
      const m = process.memoryUsage();
      res.end(JSON.stringify(m));
    });
    server.listen({ port: 0, host: '127.0.0.1', backlog: 2048 }, () => console.log(server.address().port));`;
  const child = spawn(process.execPath, ['--expose-gc', '-e', script], { stdio: ['ignore', 'pipe', 'inherit'] });
  return new Promise((resolve, reject) => {
    child.once('error', reject);
    child.stdout.once('data', (d) => resolve({ child, base: `http://127.0.0.1:${String(d).trim()}` }));
  });
}

test('1,000 concurrent requests are all served, with memory flat across rounds', async () => {
  const { child, base: b } = await startServer();
  const fresh = new http.Agent({ keepAlive: false, maxSockets: Infinity });
  const formats = ['svg', 'png', 'eps'];
  const expected = (i) => {
    const options = { symbology: i % 2 ? 'qrcode' : 'datamatrix', text: `request ${i}`, scale: 2 };
    const f = formats[i % 3];
    return [options, f, Buffer.from(f === 'svg' ? barsmith.toSVG(options) : f === 'png' ? barsmith.toPNG(options) : barsmith.toEPS(options))];
  };
  const cases = Array.from({ length: 1000 }, (_, i) => expected(i));
  const round = () => Promise.all(cases.map(([options, format]) => new Promise((resolve, reject) => {
    http.get(`${b}/?${query({ ...options, format })}`, { agent: fresh }, (res) => {
      const chunks = [];
      res.on('data', (c) => chunks.push(c));
      res.on('end', () => resolve({ status: res.statusCode, body: Buffer.concat(chunks) }));
    }).on('error', reject);
  })));
  const memory = async () => JSON.parse((await request(`${b}/memory`)).body);
  try {
    const usage = [];
    for (let r = 0; r < 5; r++) {
      const results = await round();
      results.forEach((res, i) => {
        assert.strictEqual(res.status, 200, `request ${i}`);
        assert.ok(res.body.equals(cases[i][2]), `request ${i} body`);
      });
      usage.push(await memory());
    }
    // After the first round has warmed up, the heap and the memory held outside it stay where they were.
    const held = (m) => m.heapUsed + m.external;
    const growth = held(usage[4]) - held(usage[1]);
    assert.ok(growth < 8 * 1024 * 1024, `heap and external memory grew ${growth} bytes: ${JSON.stringify(usage)}`);
    const rss = usage[4].rss - usage[1].rss;
    if (process.env.BARSMITH_SHOW_MEMORY) console.log(usage);
    assert.ok(rss < 32 * 1024 * 1024, `rss grew ${rss} bytes: ${JSON.stringify(usage)}`);
  } finally {
    fresh.destroy();
    child.kill();
  }
});
