'use strict';
// The native module, built by node-gyp; one instance per thread that loads it.
const path = require('node:path');

const file = path.join(__dirname, '..', '..', 'build', 'Release', 'barsmith.node');
let addon;
try {
  addon = require(file);
} catch (e) {
  if (e.code !== 'MODULE_NOT_FOUND' || !String(e.message).includes(file)) throw e;
  const root = path.join(__dirname, '..', '..');
  throw new Error(`barsmith: the native module is not built (${file} is missing).\n` +
    'Build it with "npm rebuild barsmith" in your project, or "npm run build" in ' + `${root}.\n` +
    'The build needs Python 3, make and a C++17 compiler; on Debian or Ubuntu: ' +
    'sudo apt-get install -y python3 make g++', { cause: e });
}

// The settings array goes to the module as arguments, which it reads without a property lookup each.
module.exports = {
  ...addon,
  render: (request) => addon.render(...request),
  renderAsync: (request, callback) => addon.renderAsync(...request, callback),
};
