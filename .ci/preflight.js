#!/usr/bin/env node
'use strict';
// Before the tests: every tool they use is there, or each missing one is named with the line that installs it.
// The list is .ci/packages, the one that .ci/setup (npm run setup) installs.
const fs = require('node:fs');
const path = require('node:path');
const { spawnSync } = require('node:child_process');

const list = path.join(__dirname, 'packages');

function onPath(command) {
  return (process.env.PATH || '').split(path.delimiter).some((dir) => {
    try {
      fs.accessSync(path.join(dir, command), fs.constants.X_OK);
      return true;
    } catch {
      return false;
    }
  });
}

// A path whose parts may be "*", matching any one entry.
function fileExists(pattern, at = '/') {
  const [first, ...rest] = pattern.split('/').filter(Boolean);
  if (first === undefined) return fs.existsSync(at);
  const names = first === '*' ? (fs.existsSync(at) && fs.statSync(at).isDirectory() ? fs.readdirSync(at) : []) : [first];
  return names.some((n) => fileExists(rest.join('/'), path.join(at, n)));
}

// The system's Python, which the Debian module packages install into (not one of a version manager).
const python = fs.existsSync('/usr/bin/python3') ? '/usr/bin/python3' : 'python3';
const pythonModule = (name) => spawnSync(python, ['-c', `import ${name}`]).status === 0;

function check(what) {
  const [kind, name] = what.split(/:(.*)/);
  if (kind === 'command') return onPath(name);
  if (kind === 'file') return fileExists(name);
  if (kind === 'python') return pythonModule(name);
  throw new Error(`${list}: unknown check ${JSON.stringify(what)}`);
}

const missing = [];
for (const line of fs.readFileSync(list, 'utf8').split('\n')) {
  const text = line.replace(/#.*/, '').trim();
  if (text === '') continue;
  const [pkg, what] = text.split(/\s+/);
  if (!check(what)) missing.push({ pkg, what: what.replace(/^\w+:/, '') });
}
if (missing.length) {
  const width = Math.max(...missing.map((m) => m.what.length));
  process.stderr.write(`barsmith: the tests need ${missing.length === 1 ? 'a tool that is' : 'tools that are'} missing:\n` +
    missing.map((m) => `  ${m.what.padEnd(width)}  from the package ${m.pkg}\n`).join('') +
    `Install ${missing.length === 1 ? 'it' : 'them'} with:\n  sudo apt-get install -y ${missing.map((m) => m.pkg).join(' ')}\n` +
    'or install everything the tests need with: npm run setup\n');
  process.exit(1);
}
