'use strict';
// The package as a user installs it: the tarball holds what a build and a run need and nothing else, the
// installed package loads through require and import (the main module and barsmith/http), TypeScript accepts
// a typed program under the node16 and bundler resolutions, npx barsmith makes a symbol, and a module that
// was not built says how to build it.
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const { spawnSync, execFileSync } = require('node:child_process');
const { installed, root } = require('./installed');
const { tempDir, readAll } = require('./helpers');

const node = (args, cwd) => spawnSync(process.execPath, args, { cwd, encoding: 'utf8' });

let tsc;
try {
  tsc = require.resolve('typescript/bin/tsc', { paths: [root] });
} catch {
  tsc = null;
}

test('the tarball holds the sources a build needs, the run-time files and nothing else', () => {
  const { tarball } = installed();
  const files = execFileSync('tar', ['tzf', tarball], { encoding: 'utf8' }).trim().split('\n')
    .map((f) => f.replace(/^package\//, ''));
  for (const f of ['package.json', 'README.md', 'LICENSE', 'binding.gyp', 'index.js', 'index.mjs', 'index.d.ts',
    'http.js', 'http.mjs', 'http.d.ts', 'bin/barsmith.js', 'src/binding/main.cpp', 'docs/playground/index.html',
    'wasm/barsmith.wasm', 'wasm/barsmith.mjs', 'wasm/index.js', 'tools/no-native-notice.js',
    'backend/vorn.h']) {
    assert.ok(files.includes(f), `${f} missing from the tarball`);
  }
  const sources = fs.readdirSync(path.join(root, 'backend'), { recursive: true })
    .filter((f) => /\.(cpp|h)$/.test(f) && !f.startsWith('tests')).map((f) => `backend/${f}`);
  assert.deepStrictEqual(sources.filter((f) => !files.includes(f)), []);
  const stray = files.filter((f) => (/^(test|bench|tools|docs|examples|\.ci|backend\/tests|build)\//.test(f) &&
    !/^(docs\/playground\/|tools\/no-native-notice\.js$)/.test(f)) ||
    /^\.|\.(o|node|tgz)$/.test(path.basename(f)));
  assert.deepStrictEqual(stray, []);
  // The README gives the packed size, within a tenth of the real one.
  const kB = fs.statSync(tarball).size / 1000;
  const m = /tarball is about (\d+) kB/.exec(fs.readFileSync(path.join(root, 'README.md'), 'utf8'));
  assert.ok(m, 'README states the tarball size');
  assert.ok(Math.abs(Number(m[1]) - kB) <= kB / 10, `README says ${m[1]} kB, the tarball is ${kB.toFixed(0)} kB`);
});

test('require and import, default and named, for the package and barsmith/http', () => {
  const { app } = installed();
  const cjs = require(path.join(app, 'node_modules', 'barsmith'));
  const cjsHttp = require(path.join(app, 'node_modules', 'barsmith', 'http'));
  fs.writeFileSync(path.join(app, 'check.cjs'), `
    const barsmith = require('barsmith');
    const http = require('barsmith/http');
    console.log(JSON.stringify({ svg: barsmith.toSVG({ symbology: 'qrcode', text: 'cjs' }).includes('<svg'),
      handler: typeof http.createHandler({}) }));
  `);
  fs.writeFileSync(path.join(app, 'check.mjs'), `
    import barsmith, * as all from 'barsmith';
    import { toSVG, toPNG, version } from 'barsmith';
    import http, * as allHttp from 'barsmith/http';
    import { createHandler } from 'barsmith/http';
    const names = (o) => Object.keys(o).filter((k) => k !== 'default').sort();
    console.log(JSON.stringify({ svg: toSVG({ symbology: 'qrcode', text: 'esm' }).includes('<svg'),
      png: toPNG({ symbology: 'qrcode', text: 'esm' }).subarray(1, 4).toString(), version: version(),
      same: barsmith.toSVG === toSVG, handler: typeof createHandler({}), httpSame: http.createHandler === createHandler,
      names: names(all), httpNames: names(allHttp) }));
  `);
  let r = node(['check.cjs'], app);
  assert.strictEqual(r.status, 0, r.stderr);
  assert.deepStrictEqual(JSON.parse(r.stdout), { svg: true, handler: 'function' });
  r = node(['check.mjs'], app);
  assert.strictEqual(r.status, 0, r.stderr);
  assert.deepStrictEqual(JSON.parse(r.stdout), { svg: true, png: 'PNG', version: cjs.version(), same: true,
    handler: 'function', httpSame: true, names: Object.keys(cjs).sort(), httpNames: Object.keys(cjsHttp).sort() });
});

test('tsc --strict accepts a typed program under moduleResolution node16 and bundler',
  { skip: !tsc && 'typescript not installed' }, () => {
    const { app } = installed();
    for (const f of ['installed.mts', 'installed.cts']) fs.copyFileSync(path.join(__dirname, 'types', f), path.join(app, f));
    const check = (args, files) => {
      const r = node([tsc, '--noEmit', '--strict', '--types', 'node', ...args, ...files], app);
      assert.strictEqual(r.status, 0, `${args.join(' ')}: ${r.stdout}${r.stderr}`);
    };
    check(['--module', 'node16', '--moduleResolution', 'node16'], ['installed.mts', 'installed.cts']);
    check(['--module', 'esnext', '--moduleResolution', 'bundler'], ['installed.mts']);
    // A misspelt option is refused through the package's types too.
    fs.writeFileSync(path.join(app, 'wrong.mts'), "import { toSVG } from 'barsmith';\n" +
      "toSVG({ symbology: 'qrcode', text: 'x', quietZone: 'wide' });\n");
    const r = node([tsc, '--noEmit', '--strict', '--types', 'node', '--module', 'node16', '--moduleResolution', 'node16',
      'wrong.mts'], app);
    assert.notStrictEqual(r.status, 0);
    assert.match(r.stdout, /wrong\.mts\(2,/);
  });

test('npx barsmith makes a symbol', () => {
  const { app } = installed();
  const out = path.join(tempDir(), 'npx.png');
  const r = spawnSync('npx', ['--offline', 'barsmith', 'qrcode', 'Made by npx', '-o', out], { cwd: app, encoding: 'utf8' });
  assert.strictEqual(r.status, 0, r.stderr);
  assert.deepStrictEqual(readAll([out], { border: 0 })[0].map((f) => f.text), ['Made by npx']);
});

test('a module that was not built says how to build it', () => {
  const { pkg } = installed();
  const dir = tempDir();
  fs.mkdirSync(path.join(dir, 'src', 'binding'), { recursive: true });
  fs.copyFileSync(path.join(pkg, 'src', 'binding', 'native.js'), path.join(dir, 'src', 'binding', 'native.js'));
  const r = node(['-e', `require(${JSON.stringify(path.join(dir, 'src', 'binding', 'native.js'))})`], dir);
  assert.notStrictEqual(r.status, 0);
  assert.match(r.stderr, /barsmith: the native module is not built \(.*build\/Release\/barsmith\.node is missing\)/);
  assert.match(r.stderr, /npm rebuild barsmith/);
  assert.match(r.stderr, /sudo apt-get install -y python3 make g\+\+/);
});
