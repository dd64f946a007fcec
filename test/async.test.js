'use strict';
// Async forms and worker threads: the same bytes as the sync functions, an event loop that keeps
// running under 1,000 concurrent renders, and one module instance per thread.
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const { Worker } = require('node:worker_threads');
const barsmith = require('..');
const { tempDir } = require('./helpers');

const samples = [
  { symbology: 'qrcode', text: 'async \u00e9', scale: 3, rotate: 90 },
  { symbology: 'code128', text: 'ASYNC-0123456789' },
  { symbology: 'datamatrix', text: 'async', foreground: '#11223380' },
  { symbology: 'pdf417', text: 'async PDF417', columns: 3 },
  { symbology: 'ultracode', text: 'async' },
  { symbology: 'maxicode', text: 'async maxicode' },
];

const plain = (v) => (v instanceof Uint8Array ? Buffer.from(v) : v);

test('async forms give the same bytes as the sync ones', async () => {
  for (const options of samples) {
    const what = JSON.stringify(options);
    assert.strictEqual(await barsmith.toSVGAsync(options), barsmith.toSVG(options), what);
    assert.strictEqual(await barsmith.toEPSAsync(options), barsmith.toEPS(options), what);
    assert.ok((await barsmith.toPNGAsync(options)).equals(barsmith.toPNG(options)), what);
    const [a, s] = [await barsmith.toImageAsync(options), barsmith.toImage(options)];
    assert.deepStrictEqual([a.width, a.height, plain(a.data)], [s.width, s.height, plain(s.data)], what);
    assert.deepStrictEqual(await barsmith.toMatrixAsync(options), barsmith.toMatrix(options), what);
  }
  const dir = tempDir();
  for (const ext of ['png', 'gif', 'svg', 'tif', 'tiff']) {
    const a = path.join(dir, `a.${ext}`), s = path.join(dir, `s.${ext}`);
    assert.deepStrictEqual(await barsmith.toFileAsync(samples[0], a), { path: a, format: ext.slice(0, 3) });
    barsmith.toFile(samples[0], s);
    assert.ok(fs.readFileSync(a).equals(fs.readFileSync(s)), ext);
  }
});

test('async errors and warnings arrive through the promise', async () => {
  await assert.rejects(barsmith.toSVGAsync({ symbology: 'qrcode', text: '' }),
    (e) => e instanceof barsmith.BarsmithError && e.code === 6 && e.message === 'Error 205: No input data');
  await assert.rejects(barsmith.toPNGAsync({ symbology: 'qrcode', text: 'x', eccLevl: 1 }), TypeError);
  await assert.rejects(barsmith.toFileAsync({ symbology: 'qrcode', text: 'x' }, path.join(tempDir(), 'no', 'x.bmp')),
    (e) => e instanceof barsmith.BarsmithError && e.code === 10);
  const image = await barsmith.toImageAsync({ symbology: 'datamatrix', text: '\u0416' });
  assert.deepStrictEqual(image.warning, { code: 3, message: 'Warning 222: Encoded data includes ECI' });
});

test('1,000 concurrent async calls finish while the event loop keeps running', async () => {
  const options = { symbology: 'qrcode', text: 'https://example.com/concurrent/0123456789', scale: 4 };
  const expected = barsmith.toPNG(options);
  const expectedSvg = barsmith.toSVG(options);
  let ticks = 0;
  let done = false;
  let ticksBeforeDone = 0;
  const timer = setInterval(() => { ticks++; }, 1);
  const calls = [];
  for (let i = 0; i < 1000; i++) calls.push(i % 2 ? barsmith.toPNGAsync(options) : barsmith.toSVGAsync(options));
  // The calls were only queued: nothing has been rendered on this thread yet.
  const results = await Promise.all(calls.map((p) => p.then((r) => { if (!done) ticksBeforeDone = ticks; return r; })));
  done = true;
  clearInterval(timer);
  results.forEach((r, i) => {
    if (i % 2) assert.ok(r.equals(expected), `call ${i}`);
    else assert.strictEqual(r, expectedSvg, `call ${i}`);
  });
  assert.ok(ticksBeforeDone >= 1, `the timer fired ${ticksBeforeDone} times while the calls ran`);
});

// Each worker renders every sample in every form and posts the results back.
const workerScript = `
const { parentPort, workerData } = require('node:worker_threads');
const barsmith = require(workerData.module);
const out = [];
for (let round = 0; round < workerData.rounds; round++) {
  for (const options of workerData.samples) {
    out.push([barsmith.toSVG(options), barsmith.toPNG(options), barsmith.toImage(options).data,
      barsmith.toMatrix(options).rows.map((r) => Buffer.from(r).toString('hex')).join(),
      barsmith.createStream('worker', 20, 0, 0, 0, 8, 'ffffff', '000000', 'out.svg', 1, -1, -1, -1, 1, '', 0, 0, '', 0,
        0.8).encodedData]);
  }
}
Promise.all(workerData.samples.map((o) => barsmith.toPNGAsync(o))).then((pngs) => parentPort.postMessage({ out, pngs }));
`;

function runWorker(rounds) {
  return new Promise((resolve, reject) => {
    const w = new Worker(workerScript, {
      eval: true, workerData: { module: path.resolve(__dirname, '..'), samples, rounds },
    });
    w.once('message', resolve);
    w.once('error', reject);
  });
}

test('eight worker threads rendering at once give the same bytes as one thread', async () => {
  const single = await runWorker(1);
  const many = await Promise.all(Array.from({ length: 8 }, () => runWorker(3)));
  const reference = samples.map((options) => [barsmith.toSVG(options), barsmith.toPNG(options),
    barsmith.toImage(options).data, barsmith.toMatrix(options).rows.map((r) => Buffer.from(r).toString('hex')).join(),
    barsmith.createStream('worker', 20, 0, 0, 0, 8, 'ffffff', '000000', 'out.svg', 1, -1, -1, -1, 1, '', 0, 0, '', 0,
      0.8).encodedData]);
  const norm = (rows) => rows.map((r) => r.map(plain));
  assert.deepStrictEqual(norm(single.out), norm(reference));
  for (const result of many) {
    for (let round = 0; round < 3; round++) {
      assert.deepStrictEqual(norm(result.out.slice(round * samples.length, (round + 1) * samples.length)),
        norm(reference));
    }
    assert.deepStrictEqual(result.pngs.map(plain), reference.map((r) => plain(r[1])));
  }
});

// Every symbology's example through SVG and PNG, as [name, svg, png] (or the error's message).
const everyScript = `
const barsmith = require(workerData.module);
const { SAMPLES } = require(workerData.catalog);
function every() {
  return barsmith.symbologies().map((s) => {
    const sample = SAMPLES[s.name];
    const options = { symbology: s.name, ...(typeof sample === 'string' ? { text: sample } : sample) };
    try {
      return [s.name, barsmith.toSVG(options), barsmith.toPNG(options)];
    } catch (e) {
      return [s.name, e.message];
    }
  });
}
`;

test('eight worker threads encoding every symbology at once agree with the main thread', async () => {
  const data = { module: path.resolve(__dirname, '..'), catalog: path.resolve(__dirname, '..', 'src', 'binding', 'catalog.js') };
  const reference = new Function('require', 'workerData', `${everyScript}; return every();`)(require, data);
  assert.ok(reference.filter((r) => r.length === 3).length >= 90);
  const script = `const { parentPort, workerData } = require('node:worker_threads');
    ${everyScript}
    const rounds = [every(), every(), every()];
    parentPort.postMessage(rounds);`;
  const results = await Promise.all(Array.from({ length: 8 }, () => new Promise((resolve, reject) => {
    const w = new Worker(script, { eval: true, workerData: data });
    w.once('message', resolve);
    w.once('error', reject);
  })));
  const norm = (rows) => rows.map((r) => r.map(plain));
  for (const rounds of results) for (const round of rounds) assert.deepStrictEqual(norm(round), norm(reference));
});

test('a worker that ends does not disturb the others or the main thread', async () => {
  const w = new Worker(`require(${JSON.stringify(path.resolve(__dirname, '..'))}).toPNG({ symbology: 'qrcode', text: 'x' });`,
    { eval: true });
  await new Promise((resolve, reject) => { w.once('exit', resolve); w.once('error', reject); });
  const again = await runWorker(1);
  assert.ok(again.pngs[0].length > 0);
  assert.ok(barsmith.toPNG(samples[0]).equals(Buffer.from(again.pngs[0])));
});

test('threads that end with renders still running end cleanly', () => {
  // In a child process, so that a crash fails this test instead of ending the test runner.
  const script = `
    const { Worker } = require('node:worker_threads');
    let ended = 0;
    function one() {
      const w = new Worker(\`const b = require(\${JSON.stringify(${JSON.stringify(path.resolve(__dirname, '..'))})});
        for (let i = 0; i < 200; i++) b.toPNGAsync({ symbology: 'qrcode', text: 'end ' + i, scale: 3 }).catch(() => {});
        require('node:worker_threads').parentPort.postMessage('queued');\`, { eval: true });
      w.once('message', () => setTimeout(() => w.terminate(), ended % 4));
      w.once('exit', () => { if (++ended < 24) one(); else console.log('ended', ended); });
    }
    one(); one();
    const b = require(${JSON.stringify(path.resolve(__dirname, '..'))});
    for (let i = 0; i < 100; i++) b.toSVGAsync({ symbology: 'qrcode', text: 'main ' + i });
  `;
  const r = require('node:child_process').spawnSync(process.execPath, ['-e', script], { encoding: 'utf8' });
  assert.strictEqual(r.signal, null, r.stderr);
  assert.strictEqual(r.status, 0, r.stderr);
  assert.match(r.stdout, /ended 2[45]/);
  // The process may also exit while its own renders run.
  const exit = require('node:child_process').spawnSync(process.execPath, ['-e', `
    const b = require(${JSON.stringify(path.resolve(__dirname, '..'))});
    for (let i = 0; i < 100; i++) b.toPNGAsync({ symbology: 'qrcode', text: 'exit ' + i, scale: 5 });
    setImmediate(() => process.exit(3));`], { encoding: 'utf8' });
  assert.strictEqual(exit.status, 3, exit.stderr);
});
