'use strict';
// Linear and postal symbologies that no reader here decodes, compared with bwip-js: element widths for
// the width-coded ones, bar states for the height-modulated ones. bwip-js gives these as element widths
// (sbs) and bar heights and offsets (bhs, bbs), not as a module matrix, so the comparison is made on
// what the standards fix: width-coded rows module for module without the trailing quiet zone, bar
// states without heights or pitch. Where the two generators make different choices, the case says which
// rule decides it.
const test = require('node:test');
const assert = require('node:assert');
const { bwipjs, ourRows } = require('./oracle');

// ---------------------------------------------------------------------------------------------
// Width-coded symbols

// bwip-js's element widths, bar first (a width may be 0: Flattermarken "0" is a cell without a bar).
function bwipWidths(bcid, text, options = {}) {
  const [sym] = bwipjs.raw(bcid, text, options);
  assert.ok(sym.sbs.every(Number.isInteger), `${bcid} ${text}: widths are whole modules`);
  return sym.sbs;
}

// Element widths, bar first, as a row of modules.
function modules(widths) {
  return widths.flatMap((w, i) => Array(w).fill(i % 2 ? 0 : 1));
}

// Our single row of modules.
function ourRow(options) {
  const rows = ourRows(options);
  assert.strictEqual(rows.length, 1, `${options.symbology}: one row`);
  return rows[0];
}

// Rows as text without trailing light modules: bwip-js ends some symbols with a space element, and
// Telepen's stop character ends in a space that our row keeps. Flattermarken keeps them (`whole`), as
// its cells of nine modules place the marks.
function rowText(row, whole) {
  const text = row.join('');
  return whole ? text : text.replace(/0+$/, '');
}

// bwip-js draws the wide elements of Code 11 and the Code 39 family 3 modules wide, and Plessey's bit
// cells 5 modules wide; the narrow/wide sequence is what the symbology fixes, the ratio is a printing
// choice. Every element wider than the narrowest of its kind (bar or space) is drawn `wide` modules.
function drawnWide(widths, wide) {
  const narrowest = [0, 1].map((kind) => Math.min(...widths.filter((_, i) => i % 2 === kind)));
  return widths.map((w, i) => (w === narrowest[i % 2] ? 1 : wide));
}

function assertModulesEqual(c) {
  let theirs = bwipWidths(c.bcid, c.bwip ?? c.text, c.bwipOptions);
  if (c.wide) theirs = drawnWide(theirs, c.wide);
  if (c.adjust) theirs = c.adjust(theirs);
  const ours = ourRow({ symbology: c.symbology, text: c.text, ...c.options });
  assert.strictEqual(rowText(ours, c.whole), rowText(modules(theirs), c.whole),
    `${c.symbology} ${JSON.stringify(c.text)}`);
}

// Both sides with the same check digits and the same element widths.
const exactCases = [
  ...['0', '0123456789', '9'.repeat(45)].flatMap((t) => [
    { symbology: 'iata2of5', bcid: 'iata2of5', text: t },
    { symbology: 'industrial2of5', bcid: 'industrial2of5', text: t },
  ]),
  ...['0', '0123456789', '5'.repeat(80)].map((t) => ({ symbology: 'datalogic2of5', bcid: 'datalogic2of5', text: t })),
  // Telepen: full ASCII with the modulo-127 check; a sum that is a multiple of 127 ("\x7F") checks with NUL.
  ...['Telepen', '\x00\x1F ~\x7FAz', '\x7F', 'abcdefghijklmnopqrstuvwxyz0123'].map((t) => ({
    symbology: 'telepen', bcid: 'telepen', text: t,
  })),
  // Telepen Numeric: digit pairs, "X" as the second of a pair.
  ...['00', '1X', '0123456789012345', '9X'.repeat(30)].map((t) => ({
    symbology: 'telepen-numeric', bcid: 'telepennumeric', text: t,
  })),
  // MSI Plessey, each check scheme; modulo 11 weights 2 to 7 from the right ("123456789012345678" uses
  // them all three times). "6" has the modulo-11 check 10, written as "10" (see the departures below).
  ...[
    ['none', undefined], ['mod10', 'mod10'], ['mod10-mod10', 'mod1010'], ['mod11', 'mod11'], ['mod11-mod10', 'mod1110'],
  ].flatMap(([ours, theirs]) => ['1234', '123456789012345678', '6', '0'].map((t) => ({
    symbology: 'msi-plessey', bcid: 'msi', text: t, options: { checkDigit: ours },
    bwipOptions: theirs ? { includecheck: true, checktype: theirs, badmod11: theirs.startsWith('mod11') } : {},
  }))),
  { symbology: 'msi-plessey', bcid: 'msi', text: '1'.repeat(55) },
  // Channel Code: bwip-js takes channels - 1 digits, leading zeros included; ours the value and the count.
  // bwip-js walks the whole enumeration, so 8 channels cost it seconds: two cases only.
  ...[['0', 3], ['26', 3], ['27', 4], ['292', 4], ['3493', 5], ['44072', 6], ['1', 7], ['576688', 7],
    ['7742862', 8], ['119121', 8]].map(([v, n]) => ({
    symbology: 'channel', bcid: 'channelcode', text: v, options: { channels: n }, bwip: v.padStart(n - 1, '0'),
  })),
  // Automatic channel count: one more than the digits, so "027" takes 4 channels on both sides.
  { symbology: 'channel', bcid: 'channelcode', text: '027' },
  ...['3', '4', '1234', '131070', '65535'].map((t) => ({ symbology: 'pharmacode', bcid: 'pharmacode', text: t })),
  ...['0', '01', '10', '1234567890', '9'.repeat(90)].map((t) => ({
    symbology: 'flattermarken', bcid: 'flattermarken', text: t, whole: true,
  })),
];

test('width-coded symbols equal bwip-js element for element', () => {
  for (const c of exactCases) assertModulesEqual(c);
});

// Code 11, the Code 39 patterns of PZN and Code 32, Plessey and Standard 2 of 5: the same narrow and
// wide sequence as bwip-js, which draws its wide elements at another ratio.
const ratioCases = [
  // Code 11 wide elements are 2 modules here. bwip-js chooses the check digits by length (C alone below
  // 10 characters, C and K from 10); ours takes the count as an option, so the table pairs them.
  ...['123-45', '0', '-', '1234567890', '12345678901', '0123456789-'.repeat(3)].flatMap((t) => [
    { symbology: 'code11', bcid: 'code11', text: t, options: { checkDigits: 0 }, wide: 2 },
    { symbology: 'code11', bcid: 'code11', text: t, options: { checkDigits: t.length < 10 ? 1 : 2 },
      bwipOptions: { includecheck: true }, wide: 2 },
  ]),
  // PZN: seven digits and the check digit (PZN8); bwip-js needs its pzn8 option for that form.
  ...['0123456', '1234567', '9999990', '0000001'].map((t) => ({
    symbology: 'pzn', bcid: 'pzn', text: t, bwipOptions: { pzn8: true }, wide: 2,
  })),
  // Code 32: eight digits and the check digit as six base-32 Code 39 characters.
  ...['12345678', '00000000', '99999999', '01234567'].map((t) => ({
    symbology: 'code32', bcid: 'code32', text: t, wide: 2,
  })),
  // Plessey: bwip-js draws bit cells of 5 modules (bar 1 + space 4, bar 3 + space 2) and a 5-module
  // first stop bar; here a cell is 4 modules (1 + 3, 3 + 1) and every wide element 3.
  ...['12345', '0', 'FFFF', '0123456789ABCDEF', '0123456789ABCDEF'.repeat(4)].map((t) => ({
    symbology: 'plessey', bcid: 'plessey', text: t, wide: 3,
  })),
  // Standard (Matrix) 2 of 5: no published standard fixes the start and stop bars. Both are one wide bar
  // and five (four) narrow elements; ours is 4 modules wide, bwip-js's 3; every other element is equal.
  ...['4', '123456', '0123456789', '7'.repeat(80)].map((t) => ({
    symbology: 'matrix2of5', bcid: 'matrix2of5', text: t, wide: 3,
    adjust: (w) => w.map((x, i) => (i === 0 || i === w.length - 5 ? 4 : x)),
  })),
];

test('Code 11, PZN, Code 32, Plessey and Standard 2 of 5 equal bwip-js with its wide elements at our width', () => {
  for (const c of ratioCases) assertModulesEqual(c);
});

test('FIM equals the facing identification marks of bwip-js', () => {
  // bwip-js draws them through its `symbol` encoder in points, 2.25 to a module. One wide space of FIM B
  // is 6.25 points where its other wide spaces are 6.75: 2.78 modules, rounded to the 3 of the USPS
  // pattern (bars in positions 1, 3, 4, 6, 7 and 9 of 9).
  for (const c of 'ABCD') {
    const [sym] = bwipjs.raw('symbol', `fim${c.toLowerCase()}`, {});
    const widths = sym.sbs.map((w) => w / 2.25);
    assert.ok(widths.every((w) => Math.abs(w - Math.round(w)) < 0.25), `FIM ${c}: ${widths}`);
    assert.strictEqual(rowText(ourRow({ symbology: 'fim', text: c })), rowText(modules(widths.map(Math.round))), c);
  }
});

// ---------------------------------------------------------------------------------------------
// Height-modulated symbols

// bwip-js's bars as states: F full (two-state: tall), A ascender, D descender (two-state: short), T
// tracker. A bar is "up" when it reaches the top of the tallest bar of this symbol or of `reference`,
// an input of the same symbology that has a full bar (a symbol of descenders alone has none).
const references = {
  royalmail: 'Z', kix: 'Z', daft: 'F', japanpost: '1', auspost: '1112345678', postnet: '12345',
  planet: '12345678901', onecode: '00000000000000000000', pharmacode2: '12',
};
function bwipStates(bcid, text, options = {}) {
  const tops = (sym) => sym.bhs.map((h, i) => h + sym.bbs[i]);
  const [sym] = bwipjs.raw(bcid, text, options);
  const [ref] = bwipjs.raw(bcid, references[bcid], {});
  const top = Math.max(...tops(sym), ...tops(ref));
  const eps = 1e-9;
  return tops(sym).map((t, i) => {
    const up = t > top - eps;
    const down = sym.bbs[i] < eps;
    return up ? (down ? 'F' : 'A') : down ? 'D' : 'T';
  }).join('');
}

// Our bars as states, from the first and last rows, after checking the layout every such code shares:
// bars on even columns one module wide, light odd columns, and every bar through the row that the
// tracker (or the short bar) occupies.
function ourStates(options) {
  const rows = ourRows(options);
  const core = rows.length === 3 ? rows[1] : rows[rows.length - 1];
  let states = '';
  for (let x = 0; x < rows[0].length; x++) {
    const any = rows.some((r) => r[x]);
    if (x % 2) {
      assert.ok(!any, `${options.symbology}: column ${x} is light`);
      continue;
    }
    // Pharmacode Two-Track has two tracks and no middle: a bar is in one of them or both.
    if (rows.length !== 2 || options.symbology !== 'pharmacode-two-track') {
      assert.ok(core[x], `${options.symbology}: bar at column ${x} crosses the middle`);
    } else {
      assert.ok(any, `${options.symbology}: bar at column ${x}`);
    }
    const up = rows[0][x] === 1;
    const down = rows[rows.length - 1][x] === 1;
    states += up ? (down ? 'F' : 'A') : down ? 'D' : 'T';
  }
  return states;
}

// bwip-js takes the Australia Post format control code in the data; ours chooses it from the length
// and the symbology.
const postalCases = [
  ...[
    ['auspost', '12345678', '11'], ['auspost', '39987520', '11'], ['auspost', '32211324Ab #1', '59'],
    ['auspost', '39987520ABCde', '59'], ['auspost', '32211324AZaz09 #xY', '62'],
    ['auspost', '00000000zzzzzzzzzz', '62'],
    ['auspost-reply', '1234', '45', '00001234'], ['auspost-routing', '87654321', '87'],
    ['auspost-redirect', '5', '92', '00000005'],
  ].map(([symbology, text, fcc, dpid]) => ({ symbology, text, bcid: 'auspost', bwip: fcc + (dpid ?? text) })),
  // RM4SCC with its check character, KIX without; both upper-case their input.
  ...['A', 'SN34RD1A', '0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ', 'Z'.repeat(50)].map((t) => ({
    symbology: 'rm4scc', bcid: 'royalmail', text: t,
  })),
  { symbology: 'rm4scc', bcid: 'royalmail', text: 'sn34rd1a', bwip: 'SN34RD1A' },
  ...['2500GG30250', '1231FZ13XHS', 'ABCDEFGHIJKLMNOPQR', '0'].map((t) => ({ symbology: 'kix', bcid: 'kix', text: t })),
  { symbology: 'kix', bcid: 'kix', text: '1231fz13', bwip: '1231FZ13' },
  ...['FADT', 'D'.repeat(50), 'T', 'AAAA'].map((t) => ({ symbology: 'daft', bcid: 'daft', text: t })),
  { symbology: 'daft', bcid: 'daft', text: 'daft', bwip: 'DAFT' },
  // Japan Post: letters take a control code and a digit; 20 positions padded with CC4.
  ...['15400233-16-4-205', 'A', 'K', 'U', 'Z', '1Z', 'KLMNOPQRST', '6540123789-A-K-Z', '12345678901234567890',
    '1234567890123456789-', '123456789012345678Z'].map((t) => ({ symbology: 'japanpost', bcid: 'japanpost', text: t })),
  { symbology: 'japanpost', bcid: 'japanpost', text: '6540123789-a-k-z', bwip: '6540123789-A-K-Z' },
  ...['12345', '123456789', '12345678901', '00000'].map((t) => ({ symbology: 'postnet', bcid: 'postnet', text: t })),
  ...['12345678901', '1234567890123', '0'.repeat(13)].map((t) => ({ symbology: 'planet', bcid: 'planet', text: t })),
  // Intelligent Mail: bwip-js takes tracking and routing code as one number, ours with a "-" between.
  ...[
    ['01234567094987654321', ''], ['01234567094987654321', '01234'], ['01234567094987654321', '012345678'],
    ['01234567094987654321', '01234567891'], ['00000000000000000000', ''], ['94999999999999999999', '99999999999'],
    ['00040123456789012345', '00000'],
  ].map(([tracking, routing]) => ({
    symbology: 'usps-imail', bcid: 'onecode', text: routing ? `${tracking}-${routing}` : tracking,
    bwip: tracking + routing,
  })),
  ...['4', '5', '12', '13', '1234', '117480', '64570080'].map((t) => ({
    symbology: 'pharmacode-two-track', bcid: 'pharmacode2', text: t,
  })),
];

test('four-state and two-state codes equal bwip-js bar for bar', () => {
  for (const c of postalCases) {
    assert.strictEqual(ourStates({ symbology: c.symbology, text: c.text }), bwipStates(c.bcid, c.bwip ?? c.text),
      `${c.symbology} ${c.text}`);
  }
});

// ---------------------------------------------------------------------------------------------
// Seeded random inputs, a few dozen per symbology

function random(seed) {
  let s = seed;
  const next = (n) => {
    s = (s * 1103515245 + 12345) & 0x7fffffff;
    return s % n;
  };
  const pick = (set, n) => Array.from({ length: n }, () => set[next(set.length)]).join('');
  return { next, pick };
}

const DIGITS = '0123456789';
const ALNUM = DIGITS + 'ABCDEFGHIJKLMNOPQRSTUVWXYZ';
const AUS_C = ALNUM + 'abcdefghijklmnopqrstuvwxyz #';

test('seeded random inputs equal bwip-js', () => {
  const { next, pick } = random(20270101);
  const ascii = Array.from({ length: 128 }, (_, i) => String.fromCharCode(i)).join('');
  const msi = [
    ['none'], ['mod10', 'mod10'], ['mod10-mod10', 'mod1010'], ['mod11', 'mod11'], ['mod11-mod10', 'mod1110'],
  ];
  const width = {
    iata2of5: () => ({ symbology: 'iata2of5', bcid: 'iata2of5', text: pick(DIGITS, 1 + next(45)) }),
    industrial2of5: () => ({ symbology: 'industrial2of5', bcid: 'industrial2of5', text: pick(DIGITS, 1 + next(45)) }),
    datalogic2of5: () => ({ symbology: 'datalogic2of5', bcid: 'datalogic2of5', text: pick(DIGITS, 1 + next(80)) }),
    telepen: () => ({ symbology: 'telepen', bcid: 'telepen', text: pick(ascii, 1 + next(30)) }),
    'telepen-numeric': () => ({
      symbology: 'telepen-numeric', bcid: 'telepennumeric',
      text: Array.from({ length: 1 + next(30) }, () => pick(DIGITS, 1) + (next(5) ? pick(DIGITS, 1) : 'X')).join(''),
    }),
    'msi-plessey': () => {
      const [ours, theirs] = msi[next(5)];
      return {
        symbology: 'msi-plessey', bcid: 'msi',
        text: pick(DIGITS, 1 + next(ours === 'none' || ours === 'mod11' ? 55 : 18)),
        options: { checkDigit: ours },
        bwipOptions: theirs ? { includecheck: true, checktype: theirs, badmod11: theirs.startsWith('mod11') } : {},
      };
    },
    pharmacode: () => ({ symbology: 'pharmacode', bcid: 'pharmacode', text: String(3 + next(131068)) }),
    flattermarken: () => ({
      symbology: 'flattermarken', bcid: 'flattermarken', text: pick(DIGITS, 1 + next(90)), whole: true,
    }),
    channel: () => {
      const n = 3 + next(4);
      const v = String(next([27, 293, 3494, 44073][n - 3]));
      return {
        symbology: 'channel', bcid: 'channelcode', text: v, options: { channels: n }, bwip: v.padStart(n - 1, '0'),
      };
    },
    code11: () => {
      const t = pick(DIGITS + '-', 1 + next(40));
      return next(2)
        ? { symbology: 'code11', bcid: 'code11', text: t, options: { checkDigits: 0 }, wide: 2 }
        : { symbology: 'code11', bcid: 'code11', text: t, options: { checkDigits: t.length < 10 ? 1 : 2 },
          bwipOptions: { includecheck: true }, wide: 2 };
    },
    plessey: () => ({ symbology: 'plessey', bcid: 'plessey', text: pick('0123456789ABCDEF', 1 + next(65)), wide: 3 }),
    code32: () => ({ symbology: 'code32', bcid: 'code32', text: pick(DIGITS, 8), wide: 2 }),
  };
  for (const make of Object.values(width)) for (let i = 0; i < 25; i++) assertModulesEqual(make());

  const japan = () => {
    let t = '';
    for (let used = 0; ;) {
      const c = pick(`${ALNUM}-`, 1);
      const cost = /[A-Z]/.test(c) ? 2 : 1;
      if (used + cost > 20 || next(25) === 0) break;
      t += c;
      used += cost;
    }
    return t || '1';
  };
  const postal = {
    auspost: () => {
      const dpid = pick(DIGITS, 8);
      const info = ['', pick(AUS_C, 5), pick(AUS_C, 10)][next(3)];
      const fcc = { 0: '11', 5: '59', 10: '62' }[info.length];
      return { symbology: 'auspost', bcid: 'auspost', text: dpid + info, bwip: fcc + dpid + info };
    },
    rm4scc: () => ({ symbology: 'rm4scc', bcid: 'royalmail', text: pick(ALNUM, 1 + next(50)) }),
    kix: () => ({ symbology: 'kix', bcid: 'kix', text: pick(ALNUM, 1 + next(18)) }),
    daft: () => ({ symbology: 'daft', bcid: 'daft', text: pick('DAFT', 1 + next(50)) }),
    japanpost: () => ({ symbology: 'japanpost', bcid: 'japanpost', text: japan() }),
    postnet: () => ({ symbology: 'postnet', bcid: 'postnet', text: pick(DIGITS, [5, 9, 11][next(3)]) }),
    planet: () => ({ symbology: 'planet', bcid: 'planet', text: pick(DIGITS, [11, 13][next(2)]) }),
    'usps-imail': () => {
      const tracking = pick(DIGITS, 1) + pick('01234', 1) + pick(DIGITS, 18);
      const routing = pick(DIGITS, [0, 5, 9, 11][next(4)]);
      return {
        symbology: 'usps-imail', bcid: 'onecode', text: routing ? `${tracking}-${routing}` : tracking,
        bwip: tracking + routing,
      };
    },
    'pharmacode-two-track': () => ({
      symbology: 'pharmacode-two-track', bcid: 'pharmacode2', text: String(4 + next(64570077)),
    }),
  };
  for (const make of Object.values(postal)) {
    for (let i = 0; i < 25; i++) {
      const c = make();
      const ours = ourStates({ symbology: c.symbology, text: c.text });
      // A Japan Post check character "0" is where bwip-js departs, tested below.
      if (c.symbology === 'japanpost' && japanRead(ours).check === '0') continue;
      assert.strictEqual(ours, bwipStates(c.bcid, c.bwip ?? c.text), `${c.symbology} ${c.text}`);
    }
  }
});

// ---------------------------------------------------------------------------------------------
// Where the two generators part

// The Japan Post customer barcode characters, "1" full, "2" ascender, "3" descender, "4" tracker: the
// digits, "-" and the control codes CC1 to CC8 (written "a" to "h"), in value order 0 to 18.
const JAPAN_CHARACTERS = '0123456789-abcdefgh';
const JAPAN_BARS = ['144', '114', '132', '312', '123', '141', '321', '213', '231', '411', '414', '324', '342', '234',
  '432', '243', '423', '441', '111'];

// Reads the 21 characters (20 positions and the check) between the start and stop bars; "?" for bars
// that are no character.
function japanRead(states) {
  const digits = [...states].map((s) => ({ F: '1', A: '2', D: '3', T: '4' })[s]).join('');
  let chars = '';
  let sum = 0;
  for (let i = 2; i + 3 <= digits.length - 2; i += 3) {
    const v = JAPAN_BARS.indexOf(digits.slice(i, i + 3));
    chars += v < 0 ? '?' : JAPAN_CHARACTERS[v];
    sum += v;
  }
  return { chars, check: chars[chars.length - 1], sum };
}

test('Japan Post check character when the sum is already a multiple of 19', () => {
  // The check character makes the sum of all 21 character values a multiple of 19, so a remainder of 0
  // gives the check character "0" (Japan Post customer barcode standard, check digit). bwip-js
  // writes 19 - 0 = 19 there, which is no character: its last three data bars are no Japan Post pattern.
  for (const text of ['ZSBMUFMNO0', '1000007', '1000016']) {
    const ours = ourStates({ symbology: 'japanpost', text });
    const theirs = bwipStates('japanpost', text);
    const read = japanRead(ours);
    assert.strictEqual(read.check, '0', text);
    assert.strictEqual(read.sum % 19, 0, text);
    assert.ok(!read.chars.includes('?'), text);
    assert.strictEqual(japanRead(theirs).check, '?', text);
    // Every other bar is the same.
    assert.strictEqual(ours.slice(0, 62) + ours.slice(65), theirs.slice(0, 62) + theirs.slice(65), text);
  }
  // Any other remainder: the same check character on both sides.
  const ours = japanRead(ourStates({ symbology: 'japanpost', text: '15400233-16-4-205' }));
  assert.strictEqual(ours.sum % 19, 0);
  assert.strictEqual(ours.check, '6');
});

test('Japan Post input past 20 positions is cut at 20, where bwip-js refuses it', () => {
  // The barcode holds 20 positions and the data past them is dropped; a letter whose digit would take
  // the 21st position keeps only its control code. bwip-js refuses such input ("too long"), so ours is
  // compared with bwip-js's symbol of the input cut where the positions end.
  for (const [text, cut] of [['1234567890-ABCD5678', '1234567890-ABCD5'], ['ABCDEFGHIJK', 'ABCDEFGHIJ'],
    ['123456789012345678ZZ', '123456789012345678Z']]) {
    assert.throws(() => bwipjs.raw('japanpost', text, {}));
    assert.strictEqual(ourStates({ symbology: 'japanpost', text }), bwipStates('japanpost', cut), text);
  }
  // "K" in the 20th position: CC2 alone, which no bwip-js input gives; its value counts in the check.
  const read = japanRead(ourStates({ symbology: 'japanpost', text: '1234567890123456789K' }));
  assert.strictEqual(read.chars.slice(0, 20), '1234567890123456789b');
  assert.ok(!read.chars.includes('?'));
  assert.strictEqual(read.sum % 19, 0);
});

test('Intelligent Mail refuses a barcode identifier whose second digit is above 4', () => {
  // USPS-B-3200: the second digit of the barcode identifier is 0 to 4. bwip-js encodes 5 to 9 as well.
  for (const text of ['05000000000000000000', '99999999999999999999']) {
    assert.throws(() => ourRows({ symbology: 'usps-imail', text }), /454: Invalid Barcode Identifier/);
    assert.strictEqual(bwipStates('onecode', text).length, 65);
  }
});

test('MSI Plessey writes a modulo-11 check of 10 as "10"', () => {
  // The modulo-11 check of "6" is 10, written as the two digits 1 and 0; bwip-js refuses it unless its
  // badmod11 option asks for the same, and then both sides are equal (cases above).
  assert.strictEqual(ourRows({ symbology: 'msi-plessey', text: '6', checkDigit: 'mod11' }).length, 1);
  assert.throws(() => bwipjs.raw('msi', '6', { includecheck: true, checktype: 'mod11' }), /badmod11/);
});

test('PZN is always the eight-digit form', () => {
  // Six digits are padded to seven and get the PZN8 check (weights 1 to 7). bwip-js makes the old
  // PZN7 from six digits, one character shorter; with its pzn8 option and the padded number both are
  // equal. The leading zero takes weight 1, so both forms carry the same check digit.
  const ours = rowText(ourRow({ symbology: 'pzn', text: '123456' }));
  assert.strictEqual(ours, rowText(modules(drawnWide(bwipWidths('pzn', '0123456', { pzn8: true }), 2))));
  // One Code 39 character (13 modules at 2:1) shorter.
  assert.strictEqual(rowText(modules(drawnWide(bwipWidths('pzn', '123456'), 2))).length, ours.length - 13);
});

test('Telepen Numeric of odd length takes a leading zero', () => {
  // bwip-js refuses odd lengths; ours adds the "0", so it equals bwip-js's symbol of the padded input.
  for (const text of ['1', '123', '1234X']) {
    assert.throws(() => bwipjs.raw('telepennumeric', text, {}));
    assert.strictEqual(rowText(ourRow({ symbology: 'telepen-numeric', text })),
      rowText(modules(bwipWidths('telepennumeric', `0${text}`))));
  }
});

test('Australia Post numeric customer information, which bwip-js does not make', () => {
  // Customer information of 8 or 15 digits (format codes 59 and 62) is N-encoded, two bars a digit;
  // bwip-js C-encodes every customer information field and refuses these as too long. They are read back
  // by the C++ Australia Post reader.
  for (const [text, bars] of [['3221132412345678', 52], ['32211324123456789012345', 67]]) {
    assert.throws(() => bwipjs.raw('auspost', (bars === 52 ? '59' : '62') + text, {}), /too long/);
    assert.strictEqual(ourStates({ symbology: 'auspost', text }).length, bars);
  }
});
