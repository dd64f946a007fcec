'use strict';
// TypeScript: index.d.ts matches the symbology table, a typed program using every function compiles under
// --strict, and wrong options (misspelt, of another symbology, of the wrong type) do not.
const test = require('node:test');
const assert = require('node:assert');
const path = require('node:path');
const { spawnSync } = require('node:child_process');

const root = path.resolve(__dirname, '..');
let tsc;
try {
  tsc = require.resolve('typescript/bin/tsc', { paths: [root] });
} catch {
  tsc = null;
}

function compile(file) {
  return spawnSync(process.execPath, [tsc, '--noEmit', '--strict', path.join(__dirname, 'types', file)],
    { cwd: root, encoding: 'utf8' });
}

test('index.d.ts is generated from the current symbology table', () => {
  const r = spawnSync(process.execPath, [path.join(root, 'tools', 'gen-dts.js'), '--check'], { encoding: 'utf8' });
  assert.strictEqual(r.status, 0, r.stderr);
});

test('a typed program using every function compiles with --strict', { skip: !tsc && 'typescript not installed' }, () => {
  const r = compile('example.ts');
  assert.strictEqual(r.status, 0, r.stdout + r.stderr);
});

test('wrong options do not compile', { skip: !tsc && 'typescript not installed' }, () => {
  const r = compile('misspelt.ts');
  assert.notStrictEqual(r.status, 0);
  const lines = [...r.stdout.matchAll(/misspelt\.ts\((\d+),\d+\): error/g)].map((m) => Number(m[1]));
  assert.deepStrictEqual(lines, [4, 5, 6, 7, 8], r.stdout);
  assert.match(r.stdout, /'eccLevl' does not exist in type 'QrcodeOptions'\. Did you mean to write 'eccLevel'\?/);
});
