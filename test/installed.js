'use strict';
// The package as a user gets it: `npm pack`, then installed offline into a fresh folder. Made once for the
// sources at hand and shared by every test file (and by parallel test processes, through a lock folder).
// The installed package reuses the module built in this checkout; with BARSMITH_PACKAGE_BUILD=1 (as CI runs)
// it is built from the tarball's own sources instead, which proves that the tarball holds what a build needs.
const crypto = require('node:crypto');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { execFileSync } = require('node:child_process');

const root = path.resolve(__dirname, '..');
const npmCli = path.join(path.dirname(process.execPath), '..', 'lib', 'node_modules', 'npm', 'bin', 'npm-cli.js');
const npm = fs.existsSync(npmCli) ? [process.execPath, npmCli] : ['npm'];
const built = path.join(root, 'build', 'Release', 'barsmith.node');
const fullBuild = process.env.BARSMITH_PACKAGE_BUILD === '1';

function runNpm(args, cwd, env = {}) {
  return execFileSync(npm[0], [...npm.slice(1), ...args],
    { cwd, env: { ...process.env, ...env }, encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'] });
}

// A digest of what goes into the tarball (and of the built module it is given), so that a change of sources
// makes a new install and an unchanged tree reuses the last one.
function digest() {
  const hash = crypto.createHash('sha256');
  const { files } = JSON.parse(fs.readFileSync(path.join(root, 'package.json'), 'utf8'));
  const walk = (p) => {
    const st = fs.statSync(p);
    if (st.isDirectory()) for (const e of fs.readdirSync(p).sort()) walk(path.join(p, e));
    else hash.update(p).update(fs.readFileSync(p));
  };
  for (const entry of ['package.json', 'README.md', ...files.filter((f) => !/[*!]/.test(f))]) {
    const p = path.join(root, entry);
    if (fs.existsSync(p)) walk(p);
  }
  for (const dir of fs.readdirSync(path.join(root, 'backend')).filter((d) => d !== 'tests')) {
    const p = path.join(root, 'backend', dir);
    if (fs.statSync(p).isDirectory()) walk(p);
  }
  const st = fs.statSync(built, { throwIfNoEntry: false });
  hash.update(fullBuild ? 'full build' : `${st ? st.mtimeMs : 0}:${st ? st.size : 0}`);
  return hash.digest('hex').slice(0, 16);
}

const sleep = (ms) => Atomics.wait(new Int32Array(new SharedArrayBuffer(4)), 0, 0, ms);

function make(dir) {
  fs.mkdirSync(dir, { recursive: true });
  const tarball = runNpm(['pack', '--pack-destination', dir, '--json', root], root);
  const [{ filename }] = JSON.parse(tarball);
  // The tarball's one dependency, nan, comes from this checkout's node_modules so that nothing is fetched.
  const nanJson = JSON.parse(runNpm(['pack', '--pack-destination', dir, '--json', path.join(root, 'node_modules', 'nan')], root));
  const app = path.join(dir, 'app');
  fs.mkdirSync(app);
  fs.writeFileSync(path.join(app, 'package.json'), '{ "name": "app", "version": "1.0.0", "private": true }\n');
  const started = Date.now();
  runNpm(['install', '--offline', '--no-audit', '--no-fund', ...(fullBuild ? [] : ['--ignore-scripts']),
    path.join(dir, nanJson[0].filename), path.join(dir, filename)], app,
  { npm_config_nodedir: path.dirname(path.dirname(process.execPath)), JOBS: '4' });
  const pkg = path.join(app, 'node_modules', 'barsmith');
  if (!fullBuild) {
    fs.mkdirSync(path.join(pkg, 'build', 'Release'), { recursive: true });
    fs.copyFileSync(built, path.join(pkg, 'build', 'Release', 'barsmith.node'));
  }
  // TypeScript checks of the installed package find the Node.js types as a user's project would.
  fs.mkdirSync(path.join(app, 'node_modules', '@types'), { recursive: true });
  fs.symlinkSync(path.join(root, 'node_modules', '@types', 'node'), path.join(app, 'node_modules', '@types', 'node'));
  const info = { tarball: path.join(dir, filename), app, pkg, bin: path.join(app, 'node_modules', '.bin', 'barsmith'),
    installSeconds: (Date.now() - started) / 1000 };
  fs.writeFileSync(path.join(dir, 'ready.json'), JSON.stringify(info));
  return info;
}

// Installs of other sources, left from earlier runs, go after a day.
function removeOld(keep) {
  for (const name of fs.readdirSync(os.tmpdir())) {
    const p = path.join(os.tmpdir(), name);
    if (!name.startsWith('barsmith-installed-') || p === keep || p === `${keep}.lock`) continue;
    const st = fs.statSync(p, { throwIfNoEntry: false });
    if (st && Date.now() - st.mtimeMs > 86400000) fs.rmSync(p, { recursive: true, force: true });
  }
}

let cached;
// { tarball, app (the fresh project), pkg (its node_modules/barsmith), bin (node_modules/.bin/barsmith) }
function installed() {
  if (cached) return cached;
  const dir = path.join(os.tmpdir(), `barsmith-installed-${digest()}`);
  const ready = path.join(dir, 'ready.json');
  const lock = `${dir}.lock`;
  for (const deadline = Date.now() + 600000; !fs.existsSync(ready);) {
    let mine = false;
    try {
      fs.mkdirSync(lock);
      mine = true;
    } catch (e) {
      if (e.code !== 'EEXIST') throw e;
    }
    if (mine) {
      try {
        fs.rmSync(dir, { recursive: true, force: true });
        removeOld(dir);
        cached = make(dir);
        return cached;
      } finally {
        fs.rmSync(lock, { recursive: true, force: true });
      }
    }
    // A lock left by a test run that was killed.
    const st = fs.statSync(lock, { throwIfNoEntry: false });
    if (st && Date.now() - st.mtimeMs > 900000) fs.rmSync(lock, { recursive: true, force: true });
    if (Date.now() > deadline) throw new Error(`the package install in ${dir} did not finish`);
    sleep(100);
  }
  cached = JSON.parse(fs.readFileSync(ready, 'utf8'));
  return cached;
}

module.exports = { installed, root, runNpm };
