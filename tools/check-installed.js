'use strict';
// CI's check of the packed tarball once installed: both engines load from the package by name and give the
// same symbols, the fallback takes over when the native module is hidden, and barsmith/wasm loads from an ES
// module. Usage: node tools/check-installed.js DIR   (DIR holds node_modules/barsmith)
const assert = require('node:assert');
const path = require('node:path');
const { spawnSync } = require('node:child_process');

const dir = path.resolve(process.argv[2] || '.');
const hide = path.join(__dirname, '..', 'test', 'fixtures', 'hide-native.js');

function node(args, env = {}) {
  const r = spawnSync(process.execPath, args, { cwd: dir, env: { ...process.env, ...env }, encoding: 'utf8' });
  assert.strictEqual(r.status, 0, `${args.join(' ')}\n${r.stderr}`);
  return r;
}

const every = `const b = require('barsmith');
  const made = b.symbologies().map((s) => { try { return b.toSVG({ symbology: s.name, text: '12345' }); }
    catch (e) { return e.code >= 5 ? 'refused ' + e.message : Promise.reject(e); } });
  process.stdout.write(JSON.stringify({ engine: b.engine, digest: require('node:crypto').createHash('sha256')
    .update(made.join('\\n')).digest('hex'), png: b.toPNG({ symbology: 'qrcode', text: 'x' }).length > 0 }));`;
const nativeRun = JSON.parse(node(['-e', every]).stdout);
const forced = JSON.parse(node(['-e', every], { BARSMITH_ENGINE: 'wasm' }).stdout);
const fallback = node(['-r', hide, '-e', every]);
assert.strictEqual(nativeRun.engine, 'native');
assert.deepStrictEqual(forced, { ...nativeRun, engine: 'wasm' });
assert.deepStrictEqual(JSON.parse(fallback.stdout), forced);
assert.match(fallback.stderr, /using the WebAssembly engine/);
const esm = node(['--input-type=module', '-e', `import { toSVG, ready } from 'barsmith/wasm';
  import barsmith from 'barsmith';
  await ready;
  const o = { symbology: 'datamatrix', text: 'installed' };
  if (toSVG(o) !== barsmith.toSVG(o)) throw new Error('engines differ');`]);
assert.strictEqual(esm.stderr, '');
process.stdout.write(`installed package: native and WebAssembly engines agree on ${require(path.join(dir,
  'node_modules', 'barsmith', 'package.json')).version}; fallback and ES module checked\n`);
