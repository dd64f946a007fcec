'use strict';
// Command-line flags for the named options, and the conversion of flag, CSV and JSON values into them.
const { common } = require('../src/binding/options');
const { table, byName, byNumber } = require('../src/binding/symbologies');

// Wrong use of the command line: exit code 2.
class UsageError extends Error {}

const kebab = (name) => name.replace(/[A-Z]/g, (c) => `-${c.toLowerCase()}`);
const camel = (name) => name.replace(/-([a-z])/g, (_, c) => c.toUpperCase());

// The flag of an option: its name in kebab case, except the symbol version, which leaves --version to the
// program's version.
const flagOf = (name) => (name === 'version' ? 'symbol-version' : kebab(name));
const optionOfFlag = (flag) => (flag === 'symbol-version' ? 'version' : camel(flag));

// Short flags of options, qrencode's letters where it has one.
const SHORT = { scale: 's', eccLevel: 'l', quietZone: 'm', version: 'v' };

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
    const flag = flagOf(name);
    if (isFlag(name)) {
      out[flag] = { type: 'boolean' };
      out[`no-${flag}`] = { type: 'boolean' };
    } else {
      out[flag] = SHORT[name] ? { type: 'string', short: SHORT[name] } : { type: 'string' };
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
    case 'quietZone':
      if (/^(true|yes)$/i.test(text)) return true;
      if (/^(false|no)$/i.test(text)) return false;
      return number === undefined ? text : number;
    default: return text;
  }
}

// [name, flag, takes no value] for every option, made once.
let flagTable;

// Named options from parsed flags: { name: value } with values already converted for the symbology.
function optionsFromFlags(values, entry) {
  if (!flagTable) flagTable = [...kinds.keys()].map((name) => [name, flagOf(name), isFlag(name)]);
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

// Edit distance, for "did you mean".
function distance(a, b) {
  let row = Array.from({ length: b.length + 1 }, (_, i) => i);
  for (let i = 1; i <= a.length; i++) {
    const next = [i];
    for (let j = 1; j <= b.length; j++) {
      next[j] = Math.min(row[j] + 1, next[j - 1] + 1, row[j - 1] + (a[i - 1] === b[j - 1] ? 0 : 1));
    }
    row = next;
  }
  return row[b.length];
}

// The candidates closest to `word` (within a third of its length), at most three of the best distance.
function closest(word, candidates) {
  const w = word.toLowerCase();
  const limit = Math.max(1, Math.floor(w.length / 3));
  const scored = candidates.map((c) => [c, c.startsWith(w) && w.length >= 3 ? 0.5 : distance(w, c)])
    .filter(([, d]) => d <= limit);
  const best = Math.min(...scored.map(([, d]) => d));
  return scored.filter(([, d]) => d === best).slice(0, 3).map(([c]) => c);
}

const didYouMean = (word, candidates, prefix = '') => {
  const best = closest(word, candidates);
  return best.length ? `; did you mean ${best.map((c) => `${prefix}${c}`).join(' or ')}?` : '';
};

function unknownSymbology(name) {
  return new UsageError(`unknown symbology ${JSON.stringify(String(name))}${didYouMean(String(name), [...byName.keys()])}` +
    ' (see barsmith --list)');
}

// An API message about options ('option "eccLevel" ...', 'valid options: a, b') in flag names.
function inFlagNames(message) {
  return message
    .replace(/\bunknown option "([A-Za-z0-9]+)"/g, (all, name) => `unknown option --${flagOf(name)}`)
    .replace(/\boption "([A-Za-z0-9]+)"/g, (all, name) => (kinds.has(name) ? `--${flagOf(name)}` : all))
    .replace(/valid options: ([\w, ]+)/, (all, list) => `valid flags: ${list.split(', ')
      .filter((n) => kinds.has(n)).map((n) => `--${flagOf(n)}`).join(', ')}`);
}

module.exports = {
  UsageError, kinds, kebab, camel, flagOf, optionOfFlag, parseArgsOptions, optionsFromFlags, fromText, findSymbology,
  isFlag, closest, didYouMean, unknownSymbology, inFlagNames,
};
