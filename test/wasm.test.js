'use strict';
// The WebAssembly engine against the native one in the same process: the same documents, pixels, matrices,
// errors and lists for every symbology; loading from CommonJS and ES modules; the fallback when the native
// module cannot be loaded; the render corpus through the WebAssembly build of the library.
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const zlib = require('node:zlib');
const { execFileSync, spawnSync } = require('node:child_process');
const { create } = require('../src/binding/api');
const { catalog } = require('../src/binding/catalog');
const { FILE } = require('../src/wasm/node');

const root = path.join(__dirname, '..');
const built = fs.existsSync(FILE);
const skip = built ? false : 'the WebAssembly engine is not built (npm run build:wasm)';

const native = built && create({ ...require('../src/binding/native'), name: 'native' });
const wasm = built && require('../wasm');

// The IHDR, PLTE and inflated scanlines of a PNG: equal ones decode to equal pixels.
function pngContent(buf) {
  assert.strictEqual(buf.subarray(0, 8).toString('latin1'), '\x89PNG\r\n\x1a\n');
  const out = { idat: [] };
  for (let p = 8; p < buf.length;) {
    const length = buf.readUInt32BE(p);
    const type = buf.subarray(p + 4, p + 8).toString('latin1');
    const data = buf.subarray(p + 8, p + 8 + length);
    assert.strictEqual(buf.readUInt32BE(p + 8 + length), zlib.crc32(buf.subarray(p + 4, p + 8 + length)), type);
    if (type === 'IDAT') out.idat.push(data);
    else out[type] = data.toString('hex');
    p += 12 + length;
  }
  out.idat = zlib.inflateSync(Buffer.concat(out.idat)).toString('hex');
  return out;
}

// Every symbology's example, plainly and with the common options that change the drawing.
function cases() {
  const out = [];
  for (const sym of catalog()) {
    const base = { symbology: sym.name, ...sym.sample };
    const names = new Set(sym.options.map((o) => o.name));
    out.push(base, { ...base, rotate: 90, scale: 1.5, foreground: '#336699', background: '#ffeecc80' },
      { ...base, rotate: 270, scale: 0.7, whitespace: 3, border: 2, box: true });
    if (names.has('dots')) out.push({ ...base, dots: true, dotSize: 0.6, scale: 3, rotate: 180 });
    if (names.has('showText')) out.push({ ...base, showText: false, height: 20, bind: true, border: 1 });
    if (names.has('caption')) out.push({ ...base, caption: 'Caption \u00e9' });
  }
  return out;
}

// The outcome of one call, an error included, as comparable data.
function outcome(fn, options) {
  try {
    return { value: fn(options) };
  } catch (e) {
    return { error: [e.constructor.name, e.code, e.message] };
  }
}

test('both engines give the same SVG, EPS, pixels, PNG content and matrix for every symbology', { skip }, () => {
  let compared = 0;
  for (const options of cases()) {
    const what = JSON.stringify(options);
    for (const name of ['toSVG', 'toEPS', 'toImage', 'toMatrix', 'toPNG']) {
      const a = outcome(native[name], options), b = outcome(wasm[name], options);
      if (a.error || b.error) {
        assert.deepStrictEqual(b.error, a.error, `${name} ${what}`);
        continue;
      }
      if (name === 'toPNG') {
        assert.deepStrictEqual(pngContent(b.value), pngContent(a.value), `${name} ${what}`);
        assert.deepStrictEqual(b.value.warning, a.value.warning, `${name} ${what}`);
      } else if (name === 'toImage') {
        assert.deepStrictEqual([b.value.width, b.value.height, b.value.warning], [a.value.width, a.value.height,
          a.value.warning], `${name} ${what}`);
        assert.ok(Buffer.from(b.value.data).equals(Buffer.from(a.value.data)), `${name} ${what}`);
      } else {
        assert.deepStrictEqual(b.value, a.value, `${name} ${what}`);
      }
      compared++;
    }
  }
  assert.ok(compared > 1500, `${compared} outputs compared`);
});

test('both engines refuse the same input with the same error', { skip }, () => {
  const refused = [
    { symbology: 'qrcode', text: '' },
    { symbology: 'qrcode', text: 'x'.repeat(100), version: 1 },
    { symbology: 'code128', text: 'x'.repeat(20000) },
    { symbology: 'code128', text: '\u00e9'.repeat(17400) },
    { symbology: 'code128', text: new Uint8Array(50000).fill(0x41) },
    { symbology: 'code128', text: 'x', dots: true },
    { symbology: 'datamatrix', text: 'x', eci: 1 },
    { symbology: 'qrcode', text: 'x', version: 40, scale: 100, whitespace: 1000 },
    { symbology: 'qrcode', text: 'x', eccLevel: 'X' },
    { symbology: 'qrcode', text: 'x', caption: 'x'.repeat(128) },
    { symbology: 'qrcode', text: '\ud800 lone surrogate' },
    { symbology: 'datamatrix', text: '\u0416' }, // a warning, not an error
  ];
  for (const options of refused) {
    for (const name of ['toSVG', 'toPNG', 'toMatrix']) {
      const a = outcome(native[name], options), b = outcome(wasm[name], options);
      assert.deepStrictEqual(b.error, a.error, `${name} ${JSON.stringify(options).slice(0, 80)}`);
      if (!a.error) assert.deepStrictEqual(b.value.warning, a.value.warning);
    }
  }
  assert.deepStrictEqual(wasm.symbologies(), native.symbologies());
  assert.strictEqual(wasm.version(), native.version());
});

test('the WebAssembly engine says which functions need the native module', { skip }, async () => {
  const options = { symbology: 'qrcode', text: 'x' };
  assert.throws(() => wasm.toFile(options, 'x.svg'), /^Error: barsmith: toFile needs the native module; the WebAssembly engine offers toSVG/);
  for (const name of ['toSVGAsync', 'toEPSAsync', 'toPNGAsync', 'toImageAsync', 'toMatrixAsync', 'toFileAsync']) {
    await assert.rejects(wasm[name](options, 'x.svg'), new RegExp(`^Error: barsmith: ${name} needs the native module`));
  }
  assert.strictEqual(wasm.engine, 'wasm');
  await wasm.ready;
});

// Runs a script in a fresh Node.js; returns { status, stdout, stderr }.
function node(args, env = {}) {
  const r = spawnSync(process.execPath, args, { cwd: root, env: { ...process.env, ...env }, encoding: 'utf8' });
  return { status: r.status, stdout: r.stdout, stderr: r.stderr };
}

test('barsmith/wasm loads by name from CommonJS and from an ES module', { skip }, () => {
  const cjs = node(['-e', `const b = require('barsmith/wasm');
    process.stdout.write(b.engine + ' ' + b.toSVG({ symbology: 'qrcode', text: 'cjs' }).length)`]);
  assert.strictEqual(cjs.status, 0, cjs.stderr);
  const esm = node(['--input-type=module', '-e', `import { toSVG, ready, engine } from 'barsmith/wasm';
    import barsmith from 'barsmith/wasm';
    await ready;
    process.stdout.write(engine + ' ' + toSVG({ symbology: 'qrcode', text: 'cjs' }).length + ' ' + barsmith.engine)`]);
  assert.strictEqual(esm.status, 0, esm.stderr);
  const [engine, length] = cjs.stdout.split(' ');
  assert.strictEqual(engine, 'wasm');
  assert.strictEqual(esm.stdout, `wasm ${length} wasm`);
  assert.strictEqual(cjs.stderr + esm.stderr, '');
});

// A preload that makes the native module fail to load, as on a machine where it could not be built.
const HIDE = path.join(__dirname, 'fixtures', 'hide-native.js');

test('without the native module, require("barsmith") makes every symbology through WebAssembly', { skip }, () => {
  const script = `const b = require('.');
    const { catalog } = require('./src/binding/catalog');
    const made = catalog().map((s) => b.toSVG({ symbology: s.name, ...s.sample }).length > 0 ? s.name : '');
    process.stdout.write(JSON.stringify({ engine: b.engine, made: made.filter(Boolean).length,
      again: b.toPNG({ symbology: 'qrcode', text: 'x' }).length > 0 }));
    try { b.createStream('x', 58); } catch (e) { process.stdout.write('\\n' + e.message); }`;
  const r = node(['-r', HIDE, '-e', script]);
  assert.strictEqual(r.status, 0, r.stderr);
  const [line, refusal] = r.stdout.split('\n');
  assert.deepStrictEqual(JSON.parse(line), { engine: 'wasm', made: 95, again: true });
  assert.match(refusal, /^barsmith: createStream needs the native module/);
  // One line, at the first call.
  assert.match(r.stderr, /^barsmith: the native module could not be loaded \(.*barsmith\.node.*\); using the WebAssembly engine\n$/);
  const forced = node(['-e', 'const b = require("."); process.stdout.write(b.engine + b.toSVG({ symbology: 58, text: "x" }).length)'],
    { BARSMITH_ENGINE: 'wasm' });
  assert.match(forced.stdout, /^wasm\d+$/);
  assert.strictEqual(forced.stderr, '');
  const native = node(['-r', HIDE, '-e', 'require(".")'], { BARSMITH_ENGINE: 'native' });
  assert.notStrictEqual(native.status, 0);
  assert.match(native.stderr, /barsmith\.node/);
  const wrong = node(['-e', 'require(".")'], { BARSMITH_ENGINE: 'wsam' });
  assert.match(wrong.stderr, /BARSMITH_ENGINE must be "native" or "wasm", got "wsam"/);
});

// Built by `npm run build:wasm -- --corpus`. The WASI build has no file system, so the EMF documents, which the
// library only writes to files (and the WebAssembly engine does not offer), are left out; every SVG and EPS
// document is compared.
const corpusTool = path.join(root, 'build-wasm', 'render_corpus.wasm');

test('the WebAssembly build of the library writes the render corpus byte for byte', {
  skip: skip || (!fs.existsSync(corpusTool) && 'the corpus printer is not built (npm run build:wasm -- --corpus)'),
}, () => {
  const got = execFileSync(process.execPath, ['--no-warnings', path.join(root, 'tools', 'wasm-corpus.js')],
    { maxBuffer: 64 << 20 }).toString().split('\n').filter(Boolean);
  const want = fs.readFileSync(path.join(root, 'backend', 'tests', 'data', 'render_corpus.txt'), 'utf8').split('\n')
    .filter((line) => line && !line.includes('/emf '));
  const differ = want.filter((line, i) => got[i] !== line);
  assert.deepStrictEqual(differ.slice(0, 5), []);
  assert.strictEqual(got.length, want.length);
  assert.ok(want.length >= 4230, `${want.length} documents`);
});
