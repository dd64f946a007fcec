'use strict';
// Set-up on a fresh machine: npm run setup installs exactly what the package list names and lacks, and the
// preflight before npm test names each missing tool with the line that installs it.
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const { spawnSync } = require('node:child_process');
const { tempDir } = require('./helpers');

const root = path.resolve(__dirname, '..');
const packages = fs.readFileSync(path.join(root, '.ci', 'packages'), 'utf8').split('\n')
  .map((l) => l.replace(/#.*/, '').trim()).filter(Boolean).map((l) => l.split(/\s+/));

// A folder of stand-in commands: each writes its name and arguments to the log and exits with `status`.
function fakeBin(commands) {
  const dir = tempDir();
  const log = path.join(dir, 'log');
  for (const [name, script] of Object.entries(commands)) {
    fs.writeFileSync(path.join(dir, name), `#!/bin/sh\necho "${name} $*" >> ${log}\n${script}\n`, { mode: 0o755 });
  }
  return { dir, log: () => (fs.existsSync(log) ? fs.readFileSync(log, 'utf8') : '') };
}

test('npm run setup installs the listed packages that are missing, and nothing when none is', () => {
  // dpkg reports two packages missing; apt-get and sudo only record their call.
  const bin = fakeBin({
    dpkg: 'case "$2" in zbar-tools|librsvg2-bin) exit 1;; esac; exit 0',
    'apt-get': 'exit 0',
    sudo: '"$@"',
  });
  const env = { ...process.env, PATH: `${bin.dir}${path.delimiter}${process.env.PATH}` };
  let r = spawnSync('npm', ['run', '--silent', 'setup'], { cwd: root, env, encoding: 'utf8' });
  assert.strictEqual(r.status, 0, r.stderr);
  const installs = bin.log().split('\n').filter((l) => l.startsWith('apt-get install'));
  assert.deepStrictEqual(installs, ['apt-get install -y -qq zbar-tools librsvg2-bin']);
  assert.strictEqual(bin.log().split('\n').filter((l) => l.startsWith('dpkg')).length, packages.length);
  // .ci/run calls the same script.
  assert.match(fs.readFileSync(path.join(root, '.ci', 'run'), 'utf8'), /^\.ci\/setup$/m);

  const none = fakeBin({ dpkg: 'exit 0', 'apt-get': 'exit 0' });
  r = spawnSync('bash', [path.join(root, '.ci', 'setup')],
    { env: { ...process.env, PATH: `${none.dir}${path.delimiter}${process.env.PATH}` }, encoding: 'utf8' });
  assert.strictEqual(r.status, 0, r.stderr);
  assert.doesNotMatch(none.log(), /apt-get/);
});

test('the preflight names each missing tool with the exact install line, and passes when all are there', () => {
  const preflight = path.join(root, '.ci', 'preflight.js');
  // Only node on PATH: every command of the list is missing (files and Python modules are still found).
  const bin = tempDir();
  fs.symlinkSync(process.execPath, path.join(bin, 'node'));
  let r = spawnSync(process.execPath, [preflight], { env: { ...process.env, PATH: bin }, encoding: 'utf8' });
  assert.strictEqual(r.status, 1);
  const commands = packages.filter(([, what]) => what.startsWith('command:'));
  for (const [pkg, what] of commands) {
    assert.match(r.stderr, new RegExp(`^  ${what.slice(8).replace(/\+/g, '\\+')} +from the package ${pkg.replace(/\+/g, '\\+')}$`, 'm'));
  }
  assert.ok(r.stderr.includes(`\n  sudo apt-get install -y ${commands.map(([pkg]) => pkg).join(' ')}\n`), r.stderr);
  assert.match(r.stderr, /npm run setup/);
  assert.doesNotMatch(r.stderr, /ENOENT|at .*\.js:\d+/);
  r = spawnSync(process.execPath, [preflight], { encoding: 'utf8' });
  assert.strictEqual(r.status, 0, r.stderr);
  assert.strictEqual(r.stderr, '');
});
