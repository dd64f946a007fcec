'use strict';
// barsmith/http and `barsmith serve` under load, over real HTTP on the loopback address: sizes reckoned before
// anything is drawn, the light and heavy lanes, 503 when full, slow clients, CORS, encoded bodies and the
// parameter checks.
const test = require('node:test');
const assert = require('node:assert');
const http = require('node:http');
const net = require('node:net');
const zlib = require('node:zlib');
const barsmith = require('..');
const api = require('../src/binding/api');
const { createHandler } = require('../http');
const { createServer } = require('../src/binding/serve');

function listen(handler) {
  return new Promise((resolve) => {
    const server = typeof handler === 'function' ? http.createServer(handler) : handler;
    server.listen({ port: 0, host: '127.0.0.1', backlog: 2048 }, () => {
      resolve({ server, base: `http://127.0.0.1:${server.address().port}` });
    });
  });
}

const agent = new http.Agent({ keepAlive: true, maxSockets: Infinity });
test.after(() => agent.destroy());

// One request; resolves with status, headers, body and the milliseconds it took.
function request(url, { method = 'GET', headers = {}, body, via = agent } = {}) {
  return new Promise((resolve, reject) => {
    const began = performance.now();
    const req = http.request(url, { method, headers, agent: via }, (res) => {
      const chunks = [];
      res.on('data', (c) => chunks.push(c));
      res.on('end', () => resolve({
        status: res.statusCode, headers: res.headers, body: Buffer.concat(chunks), ms: performance.now() - began,
      }));
      res.on('error', reject);
    });
    req.on('error', reject);
    if (body !== undefined) req.setHeader('Content-Length', body.length);
    req.end(body);
  });
}

const json = (res) => JSON.parse(res.body);
const percentile = (values, p) => [...values].sort((a, b) => a - b)[Math.min(values.length - 1, Math.floor(p * values.length))];

// Counts the renders the handler asks of the library (the encodes that size a request are not renders).
function countRenders(t) {
  const calls = [];
  for (const name of ['toSVGAsync', 'toPNGAsync', 'toEPSAsync']) {
    const real = api[name];
    t.mock.method(api, name, (options) => {
      calls.push(name);
      return real(options);
    });
  }
  return calls;
}

// The most a request can cost within the default limits: QR Code's largest version as dots 20 modules wide,
// 3.8 million pixels of overlapping discs (a third of a second or more).
// The costliest request within the default limit: 1,960 x 1,960 pixels (no quiet zone; with it, over the limit).
const MAX_COST = `/?symbology=qrcode&text=${'7'.repeat(7089)}&scale=5&dots=true&dotSize=20&quietZone=false&format=png`;
const SMALL = (i) => `/?symbology=code128&text=small-${i}`;

test('an image over the pixel limit is refused within 5 ms, before anything is drawn, whatever its text', async (t) => {
  const { server, base } = await listen(createHandler());
  const renders = countRenders(t);
  try {
    const over = [
      // a short text made large by its quiet zones and scale, as PNG and as SVG
      '/?symbology=code128&text=A&scale=20&whitespace=1000&format=png',
      '/?symbology=qrcode&text=A&dots=true&border=1000&box=true&scale=0.01&format=png',
      // the longest QR Code, its encode on the thread pool, at a scale that makes it too large
      `/?symbology=qrcode&text=${'7'.repeat(7089)}&scale=20&format=png`,
      `/?symbology=qrcode&text=${'7'.repeat(7089)}&scale=20&format=svg`,
      `/?symbology=qrcode&text=${'7'.repeat(7089)}&scale=20&format=eps`,
      `/?symbology=maxicode&text=${'M'.repeat(90)}&scale=20&whitespace=100&format=png`,
    ];
    for (const url of over) await request(base + url); // warm-up: the first call of each path loads code
    // The fastest of five tries of each, so that a machine busy with other tests does not decide.
    const times = [];
    for (const url of over) {
      let best = Infinity;
      for (let k = 0; k < 5; k++) {
        const res = await request(base + url);
        assert.strictEqual(res.status, 400, url);
        assert.match(json(res).error, /^the image would be about \d+ pixels \(width x height\); the limit is 4000000$/, url);
        assert.strictEqual(json(res).limit, 'maxPixels');
        best = Math.min(best, res.ms);
      }
      times.push(best);
    }
    assert.deepStrictEqual(renders, [], 'no render ran');
    assert.ok(Math.max(...times) < 5, `refused in ${times.map((ms) => ms.toFixed(2)).join(', ')} ms`);
  } finally {
    server.close();
  }
});

test('the size reckoned before drawing lets through what fits and stops what does not, in every symbology family', async (t) => {
  const cases = [
    { symbology: 'qrcode', text: 'Hello world', scale: 3 },
    { symbology: 'qrcode', text: 'Dots', dots: true, dotSize: 1.5, scale: 2.5 },
    { symbology: 'datamatrix', text: 'DM 123', whitespace: 3, border: 2, box: true },
    { symbology: 'aztec', text: 'Aztec', scale: 1.7 },
    { symbology: 'dotcode', text: 'DotCode 1', scale: 2 },
    { symbology: 'maxicode', text: 'MaxiCode', scale: 1.5 },
    { symbology: 'code128', text: 'ABC-123', height: 40, scale: 2 },
    { symbology: 'code128', text: 'ABC-123', showText: false, bind: true, border: 3 },
    { symbology: 'ean13', text: '590123412345+12', scale: 2 },
    { symbology: 'upca', text: '01234567890', showText: false },
    { symbology: 'itf14', text: '1234567890123', border: 2, box: true },
    { symbology: 'code16k', text: 'Code 16K text' },
    { symbology: 'codablock-f', text: 'Codablock-F text', scale: 1.25 },
    { symbology: 'pdf417', text: 'PDF417 text', scale: 0.75 },
    { symbology: 'gs1-128', text: '[01]09501101530003', gs1: true },
    { symbology: 'postnet', text: '12345' },
    { symbology: 'ultracode', text: 'Ultracode' },
    { symbology: 'hanxin', text: 'Han Xin', rotate: 90 },
  ];
  const sizeOf = {
    png: (o) => { const img = barsmith.toImage(o); return img.width * img.height; },
    svg: (o) => { const m = /width="([\d.]+)" height="([\d.]+)"/.exec(barsmith.toSVG(o)); return Math.ceil(m[1]) * Math.ceil(m[2]); },
  };
  const renders = countRenders(t);
  for (const format of ['png', 'svg']) {
    for (const options of cases) {
      const pixels = sizeOf[format](options);
      const q = new URLSearchParams(Object.entries({ ...options, format }).map(([k, v]) => [k, String(v)]));
      const name = `${format} ${JSON.stringify(options)}`;
      // Just fitting is served; well over is refused before it is drawn.
      const fits = await listen(createHandler({ maxPixels: pixels }));
      const served = await request(`${fits.base}/?${q}`);
      fits.server.close();
      assert.strictEqual(served.status, 200, `${name}: ${served.body}`);
      const tight = await listen(createHandler({ maxPixels: Math.floor(pixels / 1.6) }));
      renders.length = 0;
      const refused = await request(`${tight.base}/?${q}`);
      tight.server.close();
      assert.strictEqual(refused.status, 400, name);
      if (format === 'png') assert.deepStrictEqual(renders, [], `${name}: refused before drawing`);
    }
  }
  // Where the layout is the symbol's alone (no text, no quiet zones of the symbology's own), the reckoning
  // is exact: one pixel over is refused before drawing.
  for (const options of [cases[0], cases[1], cases[2], cases[3], cases[4], cases[5], cases[7], cases[13]]) {
    const pixels = sizeOf.png(options);
    const q = new URLSearchParams(Object.entries({ ...options, format: 'png' }).map(([k, v]) => [k, String(v)]));
    const { server, base } = await listen(createHandler({ maxPixels: pixels - 1 }));
    renders.length = 0;
    const res = await request(`${base}/?${q}`);
    server.close();
    assert.match(json(res).error, new RegExp(`^the image would be about ${pixels} pixels`), JSON.stringify(options));
    assert.deepStrictEqual(renders, [], `${JSON.stringify(options)}: refused before drawing`);
  }
});

// Served at exactly its size in pixels, and refused before drawing below `refusedAt` pixels (of the limit).
async function servedAndRefused(t, options, refusedAt) {
  const renders = countRenders(t);
  const q = new URLSearchParams(Object.entries(options).map(([k, v]) => [k, String(v)]));
  const name = JSON.stringify(options);
  const { format, ...named } = options;
  const expected = format === 'png' ? barsmith.toPNG(named) : Buffer.from(barsmith.toSVG(named));
  const pixels = format === 'png' ? expected.readUInt32BE(16) * expected.readUInt32BE(20) :
    (([w, h]) => Math.ceil(w) * Math.ceil(h))(/viewBox="0 0 ([\d.]+) ([\d.]+)"/.exec(expected).slice(1).map(Number));
  const fits = await listen(createHandler({ maxPixels: pixels }));
  const served = await request(`${fits.base}/?${q}`);
  fits.server.close();
  assert.strictEqual(served.status, 200, `${name}: ${served.body}`);
  assert.ok(served.body.equals(expected), `${name}: the API's image`);
  const tight = await listen(createHandler({ maxPixels: refusedAt(pixels) }));
  renders.length = 0;
  const refused = await request(`${tight.base}/?${q}`);
  tight.server.close();
  assert.strictEqual(refused.status, 400, name);
  assert.strictEqual(json(refused).limit, 'maxPixels', name);
  assert.deepStrictEqual(renders, [], `${name}: refused before drawing`);
}

test('a caption under a symbol that prints no text of its own counts in the size reckoned before drawing', async (t) => {
  // Refused before drawing once the image is a quarter over the limit (the reckoning is not exact with text).
  const quarterOver = (pixels) => Math.ceil(pixels / 1.25) - 1;
  for (const options of [
    { symbology: 'qrcode', text: 'Captioned', caption: 'Label 1', format: 'png' },
    { symbology: 'datamatrix', text: 'DM', caption: 'Lot 7', smallText: true, format: 'png' },
    { symbology: 'pdf417', text: 'PDF417', caption: 'Under', format: 'png' },
    { symbology: 'postnet', text: '12345', caption: 'Zip', format: 'png' },
    { symbology: 'hanxin', text: 'x'.repeat(20), caption: 'Largest bound', format: 'png' },
  ]) await servedAndRefused(t, options, quarterOver);
  // Dots drawn as vectors print it in a band of their own, reckoned exactly for a long text.
  await servedAndRefused(t, { symbology: 'dotcode', text: 'D'.repeat(200), caption: 'Dots', format: 'svg' },
    (pixels) => pixels - 1);
});

test('the largest symbol of each symbology of bounded size is served at its size and refused one pixel below', async (t) => {
  // A short text of these is sized from its symbology's largest symbol without an encode when that is within
  // the limit; at one pixel less the encode decides, before drawing.
  for (const options of [
    { symbology: 'qrcode', text: '1', version: 40 },
    { symbology: 'qrcode', text: '1', version: 40, height: 2000, whitespace: 3, box: true, border: 2 },
    { symbology: 'qrcode', text: '1', version: 40, dots: true, dotSize: 3, scale: 0.5 },
    { symbology: 'hibc-qrcode', text: 'A123', version: 40 },
    { symbology: 'microqr', text: '1', version: 'M4', scale: 5 },
    { symbology: 'rmqr', text: '1', version: 32, scale: 2 },
    { symbology: 'upnqr', text: 'UPN', scale: 2.5 },
    { symbology: 'datamatrix', text: '1', version: 24, rotate: 90 },
    { symbology: 'hibc-datamatrix', text: 'A123', version: 24 },
    { symbology: 'aztec', text: '1', version: 36 },
    { symbology: 'hibc-aztec', text: 'A123', version: 36 },
    { symbology: 'aztec-runes', text: '25', scale: 10 },
    { symbology: 'hanxin', text: '1', version: 84 },
    { symbology: 'gridmatrix', text: '1', version: 13 },
    { symbology: 'codeone', text: '1', version: 'H' },
    { symbology: 'maxicode', text: 'MaxiCode', whitespace: 2 },
  ]) await servedAndRefused(t, { ...options, format: 'png' }, (pixels) => pixels - 1);
});

test('while 200 of the costliest requests are in flight or queued, small ones are answered within 100 ms', async () => {
  const handler = createHandler({ maxQueue: 256 });
  const { server, base } = await listen(handler);
  const flood = new http.Agent({ keepAlive: false, maxSockets: Infinity });
  try {
    const answered = [];
    const heavy = Array.from({ length: 200 }, () => request(base + MAX_COST, { via: flood })
      .then((res) => answered.push(res.status), (err) => err));
    await new Promise((resolve) => setTimeout(resolve, 300)); // all 200 accepted, parsed and in their lane
    const times = [];
    for (let i = 0; i < 100; i++) {
      const res = await request(base + SMALL(i));
      assert.strictEqual(res.status, 200);
      assert.strictEqual(res.body.toString(), barsmith.toSVG({ symbology: 'code128', text: `small-${i}` }));
      times.push(res.ms);
      if (i % 10 === 9) await new Promise((resolve) => setTimeout(resolve, 10));
    }
    const p50 = percentile(times, 0.5), p99 = percentile(times, 0.99);
    if (process.env.BARSMITH_SHOW_LATENCY) console.log(`small requests under flood: p50 ${p50.toFixed(2)} ms, p99 ${p99.toFixed(2)} ms`);
    assert.ok(Math.max(...times) < 100, `slowest ${Math.max(...times).toFixed(1)} ms, p50 ${p50.toFixed(2)}, p99 ${p99.toFixed(2)}`);
    // The flood was still there: at most a few of the first heavy ones had ended, each drawn.
    assert.ok(answered.length <= 10 && answered.every((status) => status === 200), JSON.stringify(answered));
    // The flood is called off: what has not begun is dropped, what runs ends.
    flood.destroy();
    await Promise.all(heavy);
  } finally {
    server.close();
    server.closeAllConnections();
  }
});

test('beyond the queue every request is still answered, 200 or 503 with Retry-After, none dropped or reset', async () => {
  const { server, base } = await listen(createHandler({ maxInFlight: 1, maxQueue: 3 }));
  const fresh = new http.Agent({ keepAlive: false, maxSockets: Infinity });
  try {
    const heavy = `/?symbology=qrcode&text=${'1'.repeat(3000)}&scale=4&format=png`;
    const urls = Array.from({ length: 40 }, (_, i) => (i % 4 === 3 ? SMALL(i) : heavy));
    const results = await Promise.all(urls.map((u) => request(base + u, { via: fresh })));
    const byStatus = {};
    results.forEach((res, i) => {
      byStatus[res.status] = (byStatus[res.status] || 0) + 1;
      if (res.status === 503) {
        assert.ok(Number(res.headers['retry-after']) >= 1, 'Retry-After in seconds');
        assert.deepStrictEqual(Object.keys(json(res)), ['error', 'limit']);
        assert.strictEqual(json(res).limit, 'maxQueue');
        assert.strictEqual(urls[i], heavy, 'small requests have a lane and a queue of their own');
      } else {
        assert.strictEqual(res.status, 200);
      }
    });
    assert.ok(byStatus[503] > 0 && byStatus[200] >= 10 + 4, JSON.stringify(byStatus));
  } finally {
    fresh.destroy();
    server.close();
  }
});

test('serve: a slow body is cut off with 408, and 500 slow sockets do not hold up a normal request', async () => {
  const { server, base } = await listen(createServer({}, { headers: 1000, body: 400 }));
  // The slow sockets' own server keeps the default timeouts, so that they stay open while it is measured.
  const { server: patient, base: patientBase } = await listen(createServer());
  const sockets = [];
  const open = (text, on = server) => new Promise((resolve, reject) => {
    const socket = net.connect(on.address().port, '127.0.0.1', () => {
      socket.write(text);
      resolve(socket);
    });
    socket.on('error', reject);
    sockets.push(socket);
  });
  const answerOf = (socket) => new Promise((resolve) => {
    let got = '';
    socket.on('data', (d) => { got += d; });
    socket.on('close', () => resolve(got));
  });
  try {
    // A JSON body sent a byte at a time every 50 ms.
    const body = JSON.stringify({ symbology: 'qrcode', text: 'slow' });
    const slow = await open(`POST /barcode HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\nContent-Length: ${body.length}\r\n\r\n`);
    const began = performance.now();
    const answer = answerOf(slow);
    let i = 0;
    const drip = setInterval(() => { if (!slow.destroyed && i < body.length) slow.write(body[i++]); }, 50);
    const text = await answer;
    clearInterval(drip);
    const ms = performance.now() - began;
    assert.match(text, /^HTTP\/1\.1 408 /);
    assert.match(text, /"error":"the request body did not arrive within 0.4 s","limit":"bodyTimeout"/);
    assert.ok(ms >= 350 && ms < 1500, `cut off after ${ms.toFixed(0)} ms`);

    // Headers that never end get Node's own 408.
    const stalled = await open('GET /barcode?symbology=qrcode&text=x HTTP/1.1\r\nHost: x\r\n');
    assert.match(await answerOf(stalled), /^HTTP\/1\.1 408 /);

    const normal = async () => {
      const times = [];
      for (let k = 0; k < 7; k++) times.push((await request(`${patientBase}/barcode?symbology=code128&text=normal`)).ms);
      return percentile(times, 0.5);
    };
    const before = await normal();
    // Half send a body a byte at a time, half never finish their headers: a header value that grows a
    // byte at a time (spaces after a header line's end would be an obsolete line folding, which the parser
    // may refuse, depending on how the bytes fall into reads).
    const slowOnes = await Promise.all(Array.from({ length: 500 }, (_, k) => open(k % 2 ?
      'GET /barcode?symbology=qrcode&text=x HTTP/1.1\r\nHost: x\r\nX-Slow: ' :
      'POST /barcode HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\nContent-Length: 1000\r\n\r\n{', patient)));
    const trickle = setInterval(() => {
      slowOnes.forEach((s, k) => { if (!s.destroyed) s.write(k % 2 ? 'a' : ' '); });
    }, 20);
    const during = await normal();
    clearInterval(trickle);
    const closed = slowOnes.map((s, k) => (s.destroyed ? (k % 2 ? 'headers' : 'body') : null)).filter(Boolean);
    assert.deepStrictEqual(closed, [], 'the slow sockets were open throughout');
    assert.ok(during - before < 50, `a normal request took ${during.toFixed(1)} ms beside 500 slow sockets, ${before.toFixed(1)} ms alone`);
  } finally {
    for (const s of sockets) s.destroy();
    server.close();
    patient.close();
  }
});

test('CORS: off by default, then for any origin or a list, with the preflight answered', async () => {
  const url = '/?symbology=qrcode&text=cors';
  const origin = 'https://shop.example';
  const preflight = { 'Access-Control-Request-Method': 'POST', 'Access-Control-Request-Headers': 'content-type', Origin: origin };
  const cases = [
    // [cors option, origin, allowed origin header expected]
    [undefined, origin, undefined],
    ['*', origin, '*'],
    [['https://shop.example', 'https://admin.example'], origin, origin],
    [['https://admin.example'], origin, undefined],
  ];
  for (const [cors, from, allowed] of cases) {
    const { server, base } = await listen(createHandler(cors === undefined ? {} : { cors }));
    try {
      const name = JSON.stringify(cors);
      const got = await request(base + url, { headers: { Origin: from } });
      assert.strictEqual(got.status, 200, name);
      assert.strictEqual(got.headers['access-control-allow-origin'], allowed, name);
      if (allowed) assert.match(got.headers['access-control-expose-headers'], /ETag, X-Barsmith-Warning/, name);
      if (Array.isArray(cors)) assert.strictEqual(got.headers.vary, 'Origin', name);
      // Errors carry the same headers, so that a page can read what was wrong.
      const failed = await request(`${base}/?symbology=qrcode`, { headers: { Origin: from } });
      assert.strictEqual(failed.status, 400);
      assert.strictEqual(failed.headers['access-control-allow-origin'], allowed, name);

      const pre = await request(base + url, { method: 'OPTIONS', headers: preflight });
      assert.strictEqual(pre.status, 204, name);
      assert.strictEqual(pre.headers.allow, 'GET, HEAD, POST, OPTIONS');
      assert.strictEqual(pre.headers['access-control-allow-origin'], allowed, name);
      assert.strictEqual(pre.headers['access-control-allow-methods'], allowed ? 'GET, HEAD, POST' : undefined, name);
      assert.strictEqual(pre.headers['access-control-allow-headers'], allowed ? 'content-type' : undefined, name);
      // The page may post what the preflight allowed.
      const posted = await request(base, {
        method: 'POST', headers: { Origin: from, 'Content-Type': 'application/json' },
        body: Buffer.from(JSON.stringify({ symbology: 'qrcode', text: 'cors' })),
      });
      assert.strictEqual(posted.status, 200);
      assert.strictEqual(posted.headers['access-control-allow-origin'], allowed, name);
    } finally {
      server.close();
    }
  }
  for (const bad of [true, 'shop.example', [], ['https://a.example/path'], [5]]) {
    assert.throws(() => createHandler({ cors: bad }), /option "cors" must be false, "\*" or a list of origins/, JSON.stringify(bad));
  }
});

test('parameters: repeated ones, prototype names, encoded bodies and charsets, always called parameters', async () => {
  const handler = createHandler({ maxBodyBytes: 1000 });
  // As Express leaves a parsed body: repeated fields become arrays, and __proto__ an own property.
  const parsed = (req, res) => {
    if (req.headers['x-parsed']) {
      req.body = JSON.parse(req.headers['x-parsed']);
      req._body = true;
    }
    handler(req, res);
  };
  const { server, base } = await listen(parsed);
  const form = (body, extra = {}) => ({
    method: 'POST', headers: { 'Content-Type': 'application/x-www-form-urlencoded', ...extra }, body: Buffer.from(body),
  });
  const post = (value, extra = {}) => ({
    method: 'POST', headers: { 'Content-Type': 'application/json', ...extra },
    body: Buffer.isBuffer(value) ? value : Buffer.from(typeof value === 'string' ? value : JSON.stringify(value)),
  });
  const ok = { symbology: 'qrcode', text: 'Hi' };
  const expected = Buffer.from(barsmith.toSVG(ok));
  try {
    const cases = [
      // [request, status, parameter or header, message]
      ['?symbology=qrcode&text=Hi&format=png&format=png', 400, 'format', /^parameter "format" is given more than once$/],
      [form('symbology=qrcode&text=Hi&scale=2&scale=3'), 400, 'scale', /^parameter "scale" is given more than once$/],
      [{ headers: { 'X-Parsed': '{"symbology":"qrcode","text":"Hi","format":["png","png"]}' }, method: 'POST' }, 400,
        'format', /^parameter "format" is given more than once$/],
      [post({ ...ok, format: ['png'] }), 400, 'format', /^parameter "format" must be a single value, got an array$/],
      ...['__proto__', 'constructor', 'prototype'].flatMap((name) => [
        [`?symbology=qrcode&text=Hi&${name}=x`, 400, name, new RegExp(`^parameter "${name}" is not allowed$`)],
        [`?symbology=qrcode&text=Hi&${name}[polluted]=x`, 400, `${name}[polluted]`, /unknown parameter/],
        [form(`symbology=qrcode&${name}=x&text=Hi`), 400, name, /is not allowed/],
        [post(`{"symbology":"qrcode","text":"Hi","${name}":{"polluted":1}}`), 400, name, /is not allowed/],
        [{ headers: { 'X-Parsed': `{"symbology":"qrcode","text":"Hi","${name}":"x"}` }, method: 'POST' }, 400, name,
          /is not allowed/],
      ]),
      // Bodies compressed or in another charset.
      [post(zlib.gzipSync(JSON.stringify(ok)), { 'Content-Encoding': 'gzip' }), 200],
      [post(zlib.deflateSync(JSON.stringify(ok)), { 'Content-Encoding': 'deflate' }), 200],
      [post(zlib.deflateRawSync(JSON.stringify(ok)), { 'Content-Encoding': 'deflate' }), 200],
      [form(zlib.gzipSync('symbology=qrcode&text=Hi'), { 'Content-Encoding': 'x-gzip' }), 200],
      [post(JSON.stringify(ok), { 'Content-Encoding': 'identity' }), 200],
      [post(zlib.brotliCompressSync(JSON.stringify(ok)), { 'Content-Encoding': 'br' }), 415, 'content-encoding',
        /^the request body's content-encoding "br" is not supported; use gzip, deflate or none$/],
      [post('not gzip', { 'Content-Encoding': 'gzip' }), 400, 'content-encoding', /^the request body is not valid gzip data$/],
      // Small when compressed, over the limit when decoded.
      [post(zlib.gzipSync(JSON.stringify({ ...ok, caption: ' '.repeat(5000) })), { 'Content-Encoding': 'gzip' }), 413,
        undefined, /^the request body is larger than 1000 bytes$/],
      [post(JSON.stringify(ok), { 'Content-Type': 'application/json; charset=utf-8' }), 200],
      [post(JSON.stringify(ok), { 'Content-Type': 'application/json; charset="UTF-8"' }), 200],
      [post(Buffer.from(JSON.stringify(ok), 'utf16le'), { 'Content-Type': 'application/json; charset=utf-16' }), 415,
        'content-type', /^the request body must be UTF-8, got charset=utf-16$/],
      [form('symbology=qrcode&text=Hi', { 'Content-Type': 'application/x-www-form-urlencoded; charset=iso-8859-1' }), 415,
        'content-type', /must be UTF-8/],
      // Messages of the library's checks say "parameter" as the handler's own do.
      ['?symbology=qrcode&text=Hi&version=41', 400, 'version', /^parameter "version" must be an integer from 1 to 40/],
      ['?symbology=qrcode&text=Hi&eccLevel=Z', 400, 'eccLevel', /^parameter "eccLevel" of qrcode must be one of/],
      ['?symbology=qrcode&text=Hi&foreground=red', 400, 'foreground', /^parameter "foreground" must be a colour/],
      ['?symbology=qrcode&text=Hi&caption=' + 'c'.repeat(200), 400, 'caption', /^parameter "caption" must be at most/],
    ];
    for (const [req, status, field, pattern] of cases) {
      const res = typeof req === 'string' ? await request(base + req) : await request(base, req);
      const name = typeof req === 'string' ? req : `${req.method} ${JSON.stringify(req.headers)} ${req.body}`;
      assert.strictEqual(res.status, status, `${name}: ${res.body}`);
      if (status === 200) {
        assert.deepStrictEqual(res.body, expected, name);
        continue;
      }
      const body = json(res);
      assert.match(body.error, pattern, name);
      assert.strictEqual(body.parameter ?? body.header, field, name);
      assert.doesNotMatch(body.error, /\boptions?\b/, name);
    }
    assert.strictEqual(Object.prototype.polluted, undefined);
    assert.strictEqual({}.polluted, undefined);
  } finally {
    server.close();
  }
});

test('serve takes the limits, CORS and timeouts as flags', () => {
  const { parseArgs } = require('../src/binding/serve');
  const cases = [
    [['--cors', '*'], { port: 8080, host: '127.0.0.1', limits: { cors: '*' } }],
    [['--cors=https://a.example,https://b.example', '--max-in-flight', '2', '--max-queue=10'],
      { port: 8080, host: '127.0.0.1', limits: { cors: ['https://a.example', 'https://b.example'], maxInFlight: 2, maxQueue: 10 } }],
    [['--headers-timeout', '5', '--body-timeout=0.5', '--keep-alive-timeout', '30'],
      { port: 8080, host: '127.0.0.1', timeouts: { headers: 5000, body: 500, keepAlive: 30000 } }],
    [['--max-in-flight', '0'], /--max-in-flight must be a positive integer, got "0"/],
    [['--max-queue', '1.5'], /--max-queue must be a positive integer/],
    [['--body-timeout', 'soon'], /--body-timeout must be a positive number of seconds/],
    [['--cors', ','], /--cors must be \* or a list of origins/],
  ];
  for (const [args, expected] of cases) {
    if (expected instanceof RegExp) assert.throws(() => parseArgs(args), expected, args.join(' '));
    else assert.deepStrictEqual(parseArgs(args), expected, args.join(' '));
  }
});

test('serve: large documents do not pile up in memory', async () => {
  // Each SVG of the longest QR Code is about half a megabyte of native memory until it is collected; left to
  // pile up, 1,000 of them hold a quarter of a gigabyte. The full measure (20,000 bitmaps) is bench/http-memory.js.
  const path = require('node:path');
  const fs = require('node:fs');
  const { spawn } = require('node:child_process');
  const child = spawn(process.execPath, [path.join(__dirname, '..', 'bin', 'barsmith.js'), 'serve', '--port', '0'],
    { stdio: ['ignore', 'pipe', 'inherit'] });
  const port = await new Promise((resolve) => child.stdout.once('data', (d) => resolve(Number(/:(\d+)\//.exec(String(d))[1]))));
  const rss = () => Number(/VmRSS:\s+(\d+)/.exec(fs.readFileSync(`/proc/${child.pid}/status`, 'utf8'))[1]) / 1024;
  const url = `http://127.0.0.1:${port}/barcode?symbology=qrcode&text=${'7'.repeat(7089)}&scale=5`;
  const mine = new http.Agent({ keepAlive: true, maxSockets: 8 });
  try {
    const curve = [];
    let sent = 0;
    await Promise.all(Array.from({ length: 8 }, async () => {
      while (sent < 1000) {
        const n = ++sent;
        const res = await request(url, { via: mine });
        assert.strictEqual(res.status, 200);
        if (n % 200 === 0) curve.push(rss());
      }
    }));
    const growth = Math.max(...curve.slice(3)) - curve[0];
    if (process.env.BARSMITH_SHOW_MEMORY) console.log(curve.map(Math.round).join(" "));
    assert.ok(growth < 128, `resident set in MB every 200 requests: ${curve.map(Math.round).join(' ')}`);
  } finally {
    mine.destroy();
    child.kill();
  }
});
