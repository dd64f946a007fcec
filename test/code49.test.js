'use strict';
// Code 49 against bwip-js, module for module: full ASCII through both shifts and each starting mode,
// digit runs of every length mod 5 at the start, middle and end, GS1 with one to three FNC1s, every
// row count at its capacity and one value over, and the maximum. The C++ tests read every symbol back
// with their own reader, including those where bwip-js departs from the standard.
const test = require('node:test');
const assert = require('node:assert');
const { bwipRows, ourRows, uniqueRows, trim, picture, firstDifference } = require('./oracle');

// bwip-js's rows without the quiet zone (10 modules left, 1 right), the binding and separator bars
// and the repeats of each row over its height: a data row starts with the bar and space "10".
function theirRows(text, options) {
  const rows = trim(bwipRows('code49', text, options), { left: 10, right: 1 });
  return uniqueRows(rows.filter((r) => r[0] === 1 && r[1] === 0));
}

const letters = (n) => Array.from({ length: n }, (_, i) => String.fromCharCode(65 + (i % 26))).join('');
const digits = (n) => Array.from({ length: n }, (_, i) => String((i * 7 + 3) % 10)).join('');
const bytes = (s) => Uint8Array.from(s, (c) => c.charCodeAt(0));

// [name, text, rows]; the text goes to both sides as it is.
const plain = [
  ['upper case', 'CODE 49', 2],
  ['upper case and the set\'s punctuation', 'MULTIPLE ROWS IN CODE 49 -.$/+%', 6],
  ['lower case: Shift 2 starting mode', 'abc', 2],
  ['lower case words', 'code 49 in lower case', 6],
  ['a control character first: Shift 1 starting mode', '\x01ABC', 2],
  ['Shift 1 punctuation first', '!HELLO', 2],
  ['NUL, controls and DEL', '\x00\x01\x1f\x7f', 2],
  ['controls inside text', 'A\tB\r\nC\x1bD\x7f', 3],
  ['the punctuation after Shift 1', '!"#&\'()*,:', 4],
  ['the punctuation after Shift 2', ';<=>?@[\\]^_`{|}~', 6],
  ['digits after a shift are shifted characters', '\x1b2345678', 2],
  ['one digit', '7', 2],
  ['four digits are four characters', '1234', 2],
  ['five digits: numeric starting mode', '12345', 2],
];

// Runs of 5 to 14 digits at the start, in the middle and at the end of letters. A run of 5k + 1 digits
// after other data is where bwip-js departs from the standard, so those lengths are compared only at
// the start; the C++ tests judge the rest by the standard's numeric mode rules.
const runs = [];
for (let n = 1; n <= 14; n++) {
  runs.push([`${n} digits alone`, digits(n)], [`${n} digits at the start`, `${digits(n)}AB`]);
  if (n % 5 === 1 && n > 1) continue;
  runs.push([`${n} digits in the middle`, `AB${digits(n)}CD`], [`${n} digits at the end`, `AB${digits(n)}`]);
}

// Capacities of 2 to 8 rows and one value more: the row count indicator moves to a row of its own once
// the last row has fewer than five positions left, and 7 and 8 rows give the last row to the checks.
const capacities = [9, 16, 23, 30, 37, 42, 49];
const boundaries = [];
capacities.forEach((n, i) => {
  boundaries.push([`${n} letters`, letters(n), i + 2]);
  if (n < 49) boundaries.push([`${n + 1} letters`, letters(n + 1), i + 3]);
});
boundaries.push(['81 digits', digits(81), 8], ['"a" and 24 "b": 49 values', `a${'b'.repeat(24)}`, 8]);

// GS1: our bracketed input, and bwip-js's with FNC1 first and after each variable-length field.
const gs1 = [
  ['one FNC1', '[10]ABC123', '^FNC110ABC123', 2],
  ['one FNC1 and a digit run', '[21]12345', '^FNC12112345', 2],
  ['two FNC1s', '[10]ABC[21]XYZ', '^FNC110ABC^FNC121XYZ', 3],
  ['two FNC1s around digit runs', '[10]12345678[21]12', '^FNC11012345678^FNC12112', 3],
  ['three FNC1s', '[10]A1[21]B2[90]C3', '^FNC110A1^FNC121B2^FNC190C3', 3],
  ['a fixed-length field needs no FNC1', '[01]12345678901231[10]AB', '^FNC10112345678901231' + '10AB', 3],
];

function same(name, ours, theirs, rows) {
  const d = firstDifference(ours, theirs);
  assert.strictEqual(d, null, `${name}: ${d}\nours:\n${picture(ours)}\nbwip-js:\n${picture(theirs)}`);
  if (rows !== undefined) assert.strictEqual(ours.length, rows, name);
}

test('plain data, digit runs and row counts equal bwip-js', () => {
  for (const [name, text, rows] of [...plain, ...runs, ...boundaries]) {
    same(name, ourRows({ symbology: 'code49', text: bytes(text) }), theirRows(text), rows);
  }
});

test('GS1 data equal bwip-js with FNC1 given as ^FNC1', () => {
  for (const [name, text, theirs, rows] of gs1) {
    same(name, ourRows({ symbology: 'code49', text, gs1: true }), theirRows(theirs, { parsefnc: true }), rows);
  }
});

// Seeded random mixtures of every kind of character, and of GS1 fields, short of the known departure.
test('random data equal bwip-js', () => {
  let seed = 49;
  const next = (n) => (seed = (seed * 1103515245 + 12345) % 2147483648) % n;
  const departs = (text) => [...text.matchAll(/\d+/g)].some((m) => m.index > 0 && m[0].length > 5 && m[0].length % 5 === 1);
  let compared = 0;
  for (let it = 0; it < 400; it++) {
    let text = '';
    const length = 1 + next(50);
    while (text.length < length) {
      const kind = next(4);
      if (kind === 0) text += digits(1 + next(13)).slice(next(3));
      else if (kind === 1) text += String.fromCharCode(next(128));
      else if (kind === 2) text += 'ABCDEFGHIJKLMNOPQRSTUVWXYZ -.$/+%'[next(33)];
      else text += String.fromCharCode(97 + next(26));
    }
    if (departs(text)) continue;
    let ours;
    try {
      ours = ourRows({ symbology: 'code49', text: bytes(text) });
    } catch (e) {
      assert.match(e.message, /^Error 43[02]: Input too long$/);
      assert.throws(() => theirRows(text), JSON.stringify(text));
      continue;
    }
    same(JSON.stringify(text), ours, theirRows(text));
    compared++;
  }
  for (let it = 0; it < 100; it++) {
    let ours = '', theirs = '^FNC1';
    for (let f = 0, n = 1 + next(3); f < n; f++) {
      const ai = ['10', '21', '90'][next(3)];
      let value = '';
      for (let len = 1 + next(12); value.length < len;) value += next(2) ? String(next(10)) : 'ABCXYZ-./'[next(9)];
      ours += `[${ai}]${value}`;
      theirs += `${f ? '^FNC1' : ''}${ai}${value}`;
    }
    if (departs(theirs.replace(/\^FNC1/g, '*'))) continue;
    same(ours, ourRows({ symbology: 'code49', text: ours, gs1: true }), theirRows(theirs, { parsefnc: true }));
    compared++;
  }
  assert.ok(compared > 300, `${compared} compared`);
});

// bwip-js mishandles a run of 5k + 1 digits that follows other data: its symbols for these are not
// well-formed Code 49 (a row is cut short, the last digit is lost). The standard keeps the whole run in
// numeric mode with the last digit as a one-character group, as we do; the C++ tests read ours back.
test('where bwip-js departs from the standard: runs of 5k + 1 digits after other data', () => {
  const cases = [['A123456', {}, 'A123456'], ['AB12345678901', {}, 'AB12345678901'],
    ['[01]09501101530003', { gs1: true }, '^FNC10109501101530003']];
  for (const [text, options, theirs] of cases) {
    const ours = ourRows({ symbology: 'code49', text, ...options });
    assert.notStrictEqual(firstDifference(ours, theirRows(theirs, { parsefnc: true })), null, text);
  }
});

test('backend/stacked/code49_tables.h is what tools/gen_code49_tables.js makes of bwip-js\'s table data', () => {
  const { spawnSync } = require('node:child_process');
  const path = require('node:path');
  const r = spawnSync(process.execPath, [path.join(__dirname, '..', 'tools', 'gen_code49_tables.js'), '--check'],
    { encoding: 'utf8' });
  assert.strictEqual(r.status, 0, r.stderr);
});
