'use strict';
// Command-line flags for the named options, and the conversion of flag, CSV and JSON values into them.
const { common } = require('../src/binding/options');
const { table, byName, byNumber } = require('../src/binding/symbologies');

// Wrong use of the command line: exit code 2.
class UsageError extends Error {}

const kebab = (name) => name.replace(/[A-Z]/g, (c) => `-${c.toLowerCase()}`);
const camel = (name) => name.replace(/-([a-z])/g, (_, c) => c.toUpperCase());

// Every option name with the kinds it has across the symbologies.
const kinds = new Map();
const addKind = (name, kind) => {
  if (!kinds.has(name)) kinds.set(name, new Set());
  kinds.get(name).add(kind);
};
for (const [name, [kind]] of Object.entries(common)) {
  if (name !== 'symbology' && name !== 'text' && name !== 'onWarning') addKind(name, kind === 'bit' ? 'bool' : kind);
}
for (const [, , , options = {}] of table) for (const [name, def] of Object.entries(options)) addKind(name, def.kind);

const isFlag = (name) => [...kinds.get(name)].every((k) => k === 'bool');

// util.parseArgs definitions: booleans as --flag and --no-flag, everything else takes a value.
function parseArgsOptions() {
  const out = {};
  for (const name of kinds.keys()) {
    if (isFlag(name)) {
      out[kebab(name)] = { type: 'boolean' };
      out[`no-${kebab(name)}`] = { type: 'boolean' };
    } else {
      out[kebab(name)] = { type: 'string' };
    }
  }
  return out;
}

function findSymbology(value) {
  if (typeof value === 'number') return byNumber.get(value);
  if (typeof value !== 'string') return undefined;
  return /^\d+$/.test(value) ? byNumber.get(Number(value)) : byName.get(value.toLowerCase());
}

// A text value (from a flag or a CSV cell) as the option wants it; values that fit no reading are passed
// on as they are, so that the API names the option and its valid choices.
function fromText(entry, name, text) {
  const def = entry && Object.prototype.hasOwnProperty.call(entry.options, name) ? entry.options[name] : undefined;
  const kind = def ? def.kind : common[name] ? common[name][0] : undefined;
  const number = text.trim() !== '' && Number.isFinite(Number(text)) ? Number(text) : undefined;
  switch (kind) {
    case 'int': case 'number': case 'rotate': return number === undefined ? text : number;
    case 'bool': case 'bit':
      if (/^(true|yes|1)$/i.test(text)) return true;
      if (/^(false|no|0)$/i.test(text)) return false;
      return text;
    case 'choice': return /^\d+$/.test(text) ? Number(text) : text;
    default: return text;
  }
}

// [name, flag, takes no value] for every option, made once.
let flagTable;

// Named options from parsed flags: { name: value } with values already converted for the symbology.
function optionsFromFlags(values, entry) {
  if (!flagTable) flagTable = [...kinds.keys()].map((name) => [name, kebab(name), isFlag(name)]);
  const out = {};
  for (const [name, flag, boolean] of flagTable) {
    if (values[flag] === undefined && values[`no-${flag}`] === undefined) continue;
    if (boolean) {
      if (values[flag]) out[name] = true;
      if (values[`no-${flag}`]) out[name] = false;
    } else if (values[flag] !== undefined) {
      out[name] = fromText(entry, name, values[flag]);
    }
  }
  return out;
}

module.exports = { UsageError, kinds, kebab, camel, parseArgsOptions, optionsFromFlags, fromText, findSymbology, isFlag };
