'use strict';
// MicroPDF417, Code 16K, Codablock-F and Aztec Runes beside bwip-js, module for module. No reader here
// decodes the first three, so an independent generator is the proof that our tables, row layouts and
// checks are the standards'. Each table holds inputs on which both encoders make the same choices, or
// on which the choice is forced (columns, rows, the kind of data). Where the two pick different but
// equally valid encodings, the case stays below with the rule that makes the difference.
//
// Layout that one side puts into its rows and the other leaves to the renderer is stripped first:
// bwip-js writes Code 16K with a 10-module quiet zone on the left, 1 on the right, and a bar row above,
// below and between the rows; Codablock-F with those bar rows too; we draw both as binding bars. It also
// stores MicroPDF417 rows once and counts their height in `pixy`, so it is asked for one unit a row.
const test = require('node:test');
const assert = require('node:assert');
const { bwipjs, ourRows, picture, firstDifference } = require('./oracle');

// bwip-js module rows as stored: `pixs` holds each distinct row once even where `pixy` counts it more.
function storedRows(bcid, text, options) {
  const [sym] = bwipjs.raw(bcid, text, options);
  const rows = [];
  for (let y = 0; y < sym.pixs.length / sym.pixx; y++) {
    rows.push(Array.from(sym.pixs.slice(y * sym.pixx, (y + 1) * sym.pixx)));
  }
  return rows;
}

// The symbol rows between bwip-js's bar rows, which must be bars over the whole symbol: top, bottom
// and between every two rows.
function betweenBars(rows, left, right) {
  const body = rows.map((r) => r.slice(left, r.length - right));
  for (let y = 0; y < body.length; y += 2) {
    assert.ok(body[y].every((m) => m === 1), `bwip-js bar row ${y} is not solid`);
  }
  return body.filter((_, y) => y % 2 === 1);
}

const theirs = {
  micropdf417: (text, o = {}) => storedRows(o.bcid || 'micropdf417', text, { binarytext: true, rowmult: 1, ...o.bwip }),
  code16k: (text, o = {}) => betweenBars(storedRows('code16k', text, { binarytext: true, ...o.bwip }), 10, 1),
  codablockf: (text, o = {}) => {
    const rows = storedRows(o.bcid || 'codablockf', text, { binarytext: true, ...o.bwip });
    // The bar rows between data rows keep the start and stop characters and are bars only in between;
    // the top and bottom ones are solid.
    assert.ok(rows[0].every((m) => m === 1) && rows[rows.length - 1].every((m) => m === 1));
    return rows.filter((_, y) => y % 2 === 1);
  },
};

// Bytes in, bytes out: bwip-js reads the text as Latin-1 with `binarytext`, we take a byte array.
const bytes = (text) => Uint8Array.from(text, (c) => c.charCodeAt(0));

function assertEqual(ours, bwip, label) {
  const d = firstDifference(ours, bwip);
  assert.strictEqual(d, null, `${label}: ${d}\nours:\n${picture(ours)}\nbwip-js:\n${picture(bwip)}`);
}

const letters = (n) => Array.from({ length: n }, (_, i) => String.fromCharCode(65 + ((i * 7) % 26))).join('');
const digits = (n) => Array.from({ length: n }, (_, i) => String((i * 3 + 1) % 10)).join('');
const high = (n) => Array.from({ length: n }, (_, i) => String.fromCharCode(128 + ((i * 37) % 128))).join('');

// --- MicroPDF417 ------------------------------------------------------------------------------------

// The 34 sizes: columns, rows and data codewords.
const MICRO_SIZES = [
  [1, 11, 4], [1, 14, 7], [1, 17, 10], [1, 20, 12], [1, 24, 16], [1, 28, 20],
  [2, 8, 8], [2, 11, 13], [2, 14, 19], [2, 17, 24], [2, 20, 29], [2, 23, 33], [2, 26, 37],
  [3, 6, 6], [3, 8, 10], [3, 10, 14], [3, 12, 18], [3, 15, 24], [3, 20, 34], [3, 26, 46], [3, 32, 58],
  [3, 38, 70], [3, 44, 82],
  [4, 4, 8], [4, 6, 12], [4, 8, 18], [4, 10, 24], [4, 12, 30], [4, 15, 39], [4, 20, 54], [4, 26, 72],
  [4, 32, 90], [4, 38, 108], [4, 44, 126],
];

function micro(text, { columns, eci, bwip = {}, hibc = false } = {}) {
  const options = { symbology: hibc ? 'hibc-micropdf417' : 'micropdf417', text: bytes(text) };
  if (columns) options.columns = columns;
  if (eci) options.eci = eci;
  const ours = ourRows(options);
  const bwipOptions = { ...bwip };
  if (columns) bwipOptions.columns = columns;
  return { ours, bwip: theirs.micropdf417(text, { bcid: hibc ? 'hibcmicropdf417' : undefined, bwip: bwipOptions }) };
}

test('MicroPDF417: every size, filled with text, its row address patterns, clusters and checks', () => {
  // 900 and then two capitals a codeword: 2 (d - 1) capitals fill d data codewords exactly, and the
  // first size of that column count that holds d is the one asked for.
  for (const [columns, rows, data] of MICRO_SIZES) {
    const { ours, bwip } = micro(letters(2 * (data - 1)), { columns });
    assert.strictEqual(ours.length, rows, `${columns} x ${rows}`);
    assertEqual(ours, bwip, `${columns} columns x ${rows} rows`);
  }
});

test('MicroPDF417: Numeric and Byte Compaction over a spread of sizes', () => {
  const cases = [
    // Numeric: 902, then 15 codewords per 44 digits, the last group shorter.
    ...[8, 13, 30, 44, 45, 88, 100, 150, 200, 250, 300, 366].map((n) => ['digits', digits(n)]),
    // Byte: 924 for a multiple of 6, else 901 with the rest a codeword each.
    ...[6, 7, 11, 12, 36, 60, 100, 150].map((n) => ['bytes', high(n)]),
    ['bytes then text', '\xff\xfe\xfd\xfc\xfb\xfa\xf9\xf8\xf7\xf6\xf5\xf4AND MORE TEXT'],
  ];
  for (const [kind, text] of cases) {
    let compared = 0;
    for (const columns of [1, 2, 3, 4]) {
      const ours = ourRows({ symbology: 'micropdf417', text: bytes(text), columns });
      if (ours[0].length !== [38, 55, 82, 99][columns - 1]) {
        // Too long for so few columns: we warn and take the automatic size, bwip-js refuses.
        assert.throws(() => theirs.micropdf417(text, { bwip: { columns } }), `${kind} ${text.length} in ${columns}`);
        continue;
      }
      assertEqual(ours, theirs.micropdf417(text, { bwip: { columns } }), `${kind} ${text.length} in ${columns}`);
      compared++;
    }
    assert.ok(compared > 0, `${kind} ${text.length} fits no column count`);
  }
});

test('MicroPDF417: Text Compaction sub-modes, latches and shifts, with the columns given', () => {
  const texts = [
    'Hello', 'MicroPDF417', 'lowercase letters only here', 'aBcDeFgHiJ', 'ABCabc', 'A1B2C3', '#&+=^', '$*,-./:',
    'Test!', 'x@y.com', 'https://example.com/path?q=1', 'abc,def.ghi', 'punct!?;"()', 'a#b&c+d=e^f', 'Tab\there',
    'hello world', 'HELLO WORLD',
    // Digits inside text: 6 at the end and 7 at the start stay Text, 13 in the middle are Numeric.
    'abcdefgh123456', '1234567abc', 'ab12cd', 'abc123', 'ABCDEFGH1234567890123ABCDEFGH', '12345678',
  ];
  for (const text of texts) {
    for (const columns of [1, 2, 3, 4]) {
      const { ours, bwip } = micro(text, { columns });
      assertEqual(ours, bwip, `${JSON.stringify(text)} in ${columns} columns`);
    }
  }
});

test('MicroPDF417: automatic size, ECI and HIBC', () => {
  // From 21 data codewords up both choose the same size by themselves.
  for (const data of [21, 25, 31, 40, 46, 55, 60, 73, 83, 91, 109, 126]) {
    const { ours, bwip } = micro(letters(2 * (data - 1)));
    assertEqual(ours, bwip, `${data} codewords, automatic size`);
  }
  for (const text of ['Hello', 'hello world', '12345678', 'ABCDEFGH1234567890123ABCDEFGH']) {
    const { ours, bwip } = micro(text);
    assertEqual(ours, bwip, `${JSON.stringify(text)}, automatic size`);
  }
  // ECI 3 is 927, 3 before the data.
  for (const columns of [1, 2, 3, 4]) {
    const ours = ourRows({ symbology: 'micropdf417', text: 'ABCDEFGHIJ', eci: 3, columns });
    const bwip = theirs.micropdf417('^ECI000003ABCDEFGHIJ', { bwip: { parsefnc: true, columns } });
    assertEqual(ours, bwip, `ECI 3 in ${columns} columns`);
  }
  // HIBC: "+", the data and the mod 43 check character.
  for (const text of ['A123BJC5D6E71', 'ABCDEFGHIJKLMNOP']) {
    for (const columns of [1, 2, 3, 4]) {
      const { ours, bwip } = micro(text, { columns, hibc: true });
      assertEqual(ours, bwip, `HIBC ${text} in ${columns} columns`);
    }
  }
});

// Where the two encoders choose differently, bwip-js is given our data codewords (`raw`) and must then
// draw our symbol: padding, check codewords, row address patterns and clusters are proven all the same,
// and the codewords written here are checked by hand against the compaction rules. ISO/IEC 15438 (and
// ISO/IEC 24728 through it) defines what each codeword means, not which of several valid streams an
// encoder writes, nor which size it picks when none is asked for.
test('MicroPDF417: where bwip-js chooses another valid stream, ours is its layout of our codewords', () => {
  const cases = [
    {
      // One capital: our Text block (900, then A = 0 paired with the pad value 29); bwip-js 901, 65.
      // Both take two codewords.
      text: 'A', columns: 1, stream: [900, 29],
    },
    {
      // The space is written in Lower, where it is (26), and then Mixed is latched (28) for the
      // digits: 808 = 26 x 30 + 28. bwip-js latches first and writes the space in Mixed (866 = 28 x 30
      // + 26). The same count either way.
      text: 'Hello 123', columns: 1, stream: [900, 237, 131, 344, 808, 32, 119],
    },
    {
      // Seven digits after text stay Numeric (902 and 11234567 in base 900); bwip-js keeps them in
      // Text, in as many codewords.
      text: 'abcdefgh1234567', columns: 4, stream: [900, 810, 32, 94, 156, 239, 902, 13, 782, 767],
    },
    {
      // One byte between two Text blocks is shifted (913, 128), and Text is latched again (900);
      // bwip-js writes all seven bytes in Byte Compaction (901, five codewords, 102), one fewer.
      text: 'abc\x80def', columns: 2, stream: [900, 810, 32, 913, 128, 900, 813, 125],
    },
    {
      // Reader initialisation: 921 opens the data. bwip-js draws MicroPDF417 without it.
      text: 'ABCDEFGHIJKL', columns: 2, readerInit: true, stream: [921, 900, 1, 63, 125, 187, 249, 311],
    },
  ];
  for (const c of cases) {
    const options = { symbology: 'micropdf417', text: bytes(c.text), columns: c.columns };
    if (c.readerInit) options.readerInit = true;
    const ours = ourRows(options);
    const raw = c.stream.map((v) => `^${String(v).padStart(3, '0')}`).join('');
    assertEqual(ours, theirs.micropdf417(raw, { bwip: { raw: true, columns: c.columns } }), `${c.text} as our stream`);
    if (!c.readerInit) {
      const bwip = theirs.micropdf417(c.text, { bwip: { columns: c.columns } });
      assert.notStrictEqual(firstDifference(ours, bwip), null,
        `${c.text}: bwip-js now chooses as we do; move the case to the tables above`);
    }
  }
  // Size: five data codewords take our smallest symbol that holds them, 3 columns x 6 rows; bwip-js
  // picks 1 x 14. With the columns given both draw 3 x 6.
  const ours = ourRows({ symbology: 'micropdf417', text: 'ABCabc' });
  assert.strictEqual(ours[0].length, 82);
  assert.strictEqual(ours.length, 6);
  assert.strictEqual(theirs.micropdf417('ABCabc').length, 14);
  assertEqual(ours, theirs.micropdf417('ABCabc', { bwip: { columns: 3 } }), 'ABCabc in 3 columns');
});

// Codeword values by their 17 modules, learnt from bwip-js's own drawing of known codewords: 4 x 44
// symbols whose data rows carry every value in each of the three clusters.
function microCodewordTable() {
  const table = new Map();
  for (let s = 0; s < 25; s++) {
    const data = Array.from({ length: 126 }, (_, i) => (s * 40 + Math.floor(i / 12) * 4 + (i % 4)) % 929);
    const raw = data.map((v) => `^${String(v).padStart(3, '0')}`).join('');
    theirs.micropdf417(raw, { bwip: { raw: true, columns: 4, rows: 44 } }).forEach((row, r) => {
      const modules = row.join('');
      [10, 27, 54, 71].forEach((at, c) => {
        if (4 * r + c < 126) table.set(modules.slice(at, at + 17), data[4 * r + c]);
      });
    });
  }
  assert.strictEqual(table.size, 3 * 929);
  return table;
}

// Whatever the compaction chose, bwip-js given our data codewords draws our symbol: padding, check
// codewords, row address patterns and clusters hold for any stream, not only for the tables above.
test('MicroPDF417: for any data, bwip-js draws our symbol from our codewords', () => {
  const table = microCodewordTable();
  const starts = { 38: [10], 55: [10, 27], 82: [10, 37, 54], 99: [10, 27, 54, 71] };
  let seed = 11;
  const random = (n) => {
    seed = (seed * 1103515245 + 12345) & 0x7fffffff;
    return seed % n;
  };
  const pieces = [() => letters(1 + random(9)), () => digits(1 + random(20)),
    () => letters(1 + random(6)).toLowerCase(), () => ' .,;#!\t'[random(7)], () => high(1 + random(8))];
  for (let k = 0; k < 150; k++) {
    let text = '';
    // Up to 110 bytes: 126 codewords hold them whatever they are.
    while (text.length < 5 + random(100)) text += pieces[random(pieces.length)]();
    text = text.slice(0, 110);
    const ours = ourRows({ symbology: 'micropdf417', text: bytes(text), columns: 1 + random(4) });
    const columns = starts[ours[0].length].length;
    const [, , data] = MICRO_SIZES.find(([c, r]) => c === columns && r === ours.length);
    const stream = ours.flatMap((row) => starts[row.length].map((at) => table.get(row.slice(at, at + 17).join(''))));
    const raw = stream.slice(0, data).map((v) => `^${String(v).padStart(3, '0')}`).join('');
    const bwip = theirs.micropdf417(raw, { bwip: { raw: true, columns, rows: ours.length } });
    assertEqual(ours, bwip, `${JSON.stringify(text)} as our stream`);
  }
});

// --- Code 16K ---------------------------------------------------------------------------------------

function code16k(text, { gs1 = false, readerInit = false } = {}) {
  const options = { symbology: 'code16k', text: gs1 ? text : bytes(text) };
  if (gs1) options.gs1 = true;
  if (readerInit) options.readerInit = true;
  return ourRows(options);
}

test('Code 16K: 2 to 16 rows in each code set', () => {
  // 5r - 3 characters fill r rows: the mode codeword, the data and the two check characters.
  const lower = (n) => letters(n).toLowerCase();
  const control = (n) => Array.from({ length: n }, (_, i) => String.fromCharCode(1 + ((i * 5) % 31))).join('');
  for (let rows = 2; rows <= 16; rows++) {
    const n = 5 * rows - 3;
    for (const [kind, text] of [['B', letters(n)], ['b', lower(n)], ['C', digits(2 * n)], ['A', control(n)]]) {
      const ours = code16k(text);
      assert.strictEqual(ours.length, rows, `${kind} ${rows} rows`);
      assertEqual(ours, theirs.code16k(text), `set ${kind}, ${rows} rows`);
    }
  }
});

test('Code 16K: starting modes, set changes, the odd-digit rule and extended bytes', () => {
  const texts = [
    'A', 'AB', 'Hello', '1', '12', '1234', '1234567890', // modes 1 and 2
    '\x01\x02ABC', 'ABC\x01', '\x01\x02\x03 control', 'ABC\x01\x02\x03\x04DEF', // mode 0, set A, shifts
    'a1234', 'a12345678', // mode 5: one character in set B, then set C without a Code C
    'ab1234', 'a12345', // mode 6: two in set B (the odd run lends its first digit to set B)
    'ab12345', 'AB123456CD', 'x12345678901234', 'Hello World 1234567890 abcdef', // set C inside
    'abc\xe9def', '\xe9t\xe9', 'caf\xe9 cr\xe8me br\xfbl\xe9e', // FNC4 before each extended byte
    'Tab\tTab\tTab', 'a\rb\nc', '1234567890123456789012345678901234567890',
    'Code 16K stacks Code 128 rows of five characters each, up to sixteen rows',
  ];
  for (const text of texts) assertEqual(code16k(text), theirs.code16k(text), JSON.stringify(text));
});

test('Code 16K: GS1 and reader initialisation', () => {
  // bwip-js takes FNC1 as ^FNC1 where ours puts it: first, and after each variable-length field.
  const gs1 = [
    ['[01]09501101530003', '^FNC10109501101530003'],
    ['[01]03453120000011[17]091125[10]ABCD1234', '^FNC101034531200000111709112510ABCD1234'],
    ['[00]123456789012345675', '^FNC100123456789012345675'],
    ['[01]09501101530003[10]AB', '^FNC10109501101530003' + '10AB'],
    ['[01]09501101530003[3103]001234[10]ABC123', '^FNC1010950110153000331030012341' + '0ABC123'],
    ['[8200]http://example.com', '^FNC18200http://example.com'],
    ['[400]1ABCDEF', '^FNC14001ABCDEF'],
  ];
  for (const [ours, bwip] of gs1) {
    assertEqual(code16k(ours, { gs1: true }), theirs.code16k(bwip, { bwip: { parsefnc: true } }), ours);
  }
  // Reader initialisation is FNC3 as the first data character, and FNC3 counts as the first set B
  // character of modes 5 ('123456') and 6 ('a1234'). bwip-js's own option leaves it out of Code 16K,
  // so it is given as ^FNC3.
  for (const text of ['ABCDEF', '123456', 'a1234', 'a12345', 'ab1234', '1234']) {
    assertEqual(code16k(text, { readerInit: true }), theirs.code16k(`^FNC3${text}`, { bwip: { parsefnc: true } }),
      `reader initialisation ${text}`);
  }
});

// EN 12323 defines the code sets, shifts and latches, not which of several valid sequences an encoder
// writes. Ours follows Code 128's block rules; bwip-js searches for the shortest sequence and also
// uses Code 16K's shifts to set C for two or three digit pairs (105, 106 in sets A and B) and to set B
// from set C (104 to 106), which we do not write. Each case keeps its row count on both sides; the
// C++ tests read ours back with their own reader.
test('Code 16K: where bwip-js writes another valid sequence', () => {
  const cases = [
    // Three digits alone stay in set B (a run of fewer than four digits at the start is not set C);
    // bwip-js writes mode 5, "1" then "23" in set C.
    ['123'],
    // An odd run at the start leaves its last digit to set B: 12 34, Code B, 5. bwip-js mode 5: 1,
    // then 23 45. One codeword more here, still two rows.
    ['12345'],
    // Code C before 23 45 and Code B after; bwip-js 105 (set C for two pairs) instead.
    ['AB12345CD'],
    // A lone control character in set B is shifted (98); bwip-js latches to set A (101).
    ['lower\x01UPPER'],
    // GS1 data opening with two digits: they stay in set B (mode 3); bwip-js starts in set C (mode 4)
    // and latches to set B.
    ['[21]abc', { gs1: true }, '^FNC121abc'],
  ];
  for (const [text, options = {}, bwipText = text] of cases) {
    const ours = code16k(text, options);
    const bwip = theirs.code16k(bwipText, options.gs1 ? { bwip: { parsefnc: true } } : {});
    assert.strictEqual(ours.length, bwip.length, `${JSON.stringify(text)} rows`);
    assert.notStrictEqual(firstDifference(ours, bwip), null,
      `${JSON.stringify(text)}: bwip-js now chooses as we do; move the case to the tables above`);
  }
  // A run of extended bytes: FNC4 before each one (101 64, 101 65, 101 66 in set A); bwip-js latches
  // to extended characters with two FNC4s. Given our codewords, bwip-js draws our symbol.
  assertEqual(code16k('\x80\x81\x82'), theirs.code16k('^101^064^101^065^101^066', { bwip: { raw: true } }),
    'extended bytes as our codewords');
});

// --- Codablock-F ------------------------------------------------------------------------------------

// Our `columns` counts the whole row (start, selector, row indicator, data, check): 5 more than the
// data columns that bwip-js's `columns` counts.
function codablock(text, { columns, rows, readerInit = false, hibc = false } = {}) {
  const options = { symbology: hibc ? 'hibc-codablock-f' : 'codablock-f', text: bytes(text) };
  if (columns) options.columns = columns + 5;
  if (rows) options.rows = rows;
  if (readerInit) options.readerInit = true;
  return ourRows(options);
}
function codablockTheirs(text, { columns, rows, hibc = false, bwip = {} } = {}) {
  const options = { ...bwip };
  if (columns) options.columns = columns;
  if (rows) options.rows = rows;
  return theirs.codablockf(text, { bcid: hibc ? 'hibccodablockf' : undefined, bwip: options });
}

test('Codablock-F: every row count with filler rows, and every width', () => {
  // Two letters and R rows: a data row and R - 1 filler rows, K1 and K2 in the last; row indicators
  // of every row of every row count.
  for (let rows = 2; rows <= 44; rows++) {
    for (const columns of [4, 9, 62]) {
      const ours = codablock('AB', { rows, columns });
      assert.strictEqual(ours.length, rows);
      assertEqual(ours, codablockTheirs('AB', { rows, columns }), `AB in ${rows} rows of ${columns}`);
    }
  }
  // Data in every width from 4 to 62 data columns: sets A, B and C, shifts and extended bytes.
  const mixed = 'caf\xe9 cr\xe8me br\xfbl\xe9e \xc0\xc1\xc2 \x01\x02\x03 lower\x01UPPER';
  for (let columns = 4; columns <= 62; columns++) {
    assertEqual(codablock(mixed, { columns }), codablockTheirs(mixed, { columns }), `mixed in ${columns} columns`);
  }
});

test('Codablock-F: code sets, row starts, extended bytes, reader initialisation and HIBC', () => {
  const texts = [
    'AB', 'Hello', 'abc\xe9def', '\x01\x02\x03ABC', 'lower\x01UPPER', 'a1234', '\x80\x81\x82\x83',
    '1234567890123456789012345678901234567890', 'caf\xe9 cr\xe8me br\xfbl\xe9e \xc0\xc1\xc2',
    '\xff\xfe\xfd\xfc\xfb\xfa\xf9\xf8\xf7\xf6\xf5\xf4\xf3', 'AB\r',
  ];
  for (const text of texts) {
    for (const columns of [4, 5, 6, 7, 8, 10, 13, 20, 30, 62]) {
      const label = `${JSON.stringify(text)} in ${columns}`;
      assertEqual(codablock(text, { columns }), codablockTheirs(text, { columns }), label);
    }
  }
  for (const [text, columns] of [['Hello World 1234567890 abcdef', 8], ['Mixed 12 and 1234 and 123456 end', 10]]) {
    assertEqual(codablock(text, { columns }), codablockTheirs(text, { columns }), `${text} in ${columns}`);
  }
  // Rows and columns both given, and the data fit: padded with filler rows to the rows asked.
  const hello = 'Hello World 1234567890 abcdef';
  for (const [rows, columns] of [[8, 8], [44, 20]]) {
    assertEqual(codablock(hello, { rows, columns }), codablockTheirs(hello, { rows, columns }), `${rows} x ${columns}`);
  }
  // Reader initialisation is FNC3 first; K1 and K2 count the data only.
  assertEqual(codablock('Hello World', { columns: 8, readerInit: true }),
    codablockTheirs('^FNC3Hello World', { columns: 8, bwip: { parsefnc: true } }), 'reader initialisation');
  // HIBC: "+", the data and the mod 43 check character.
  for (const [text, columns] of [['A123BJC5D6E71', 8], ['ABC1234', 4], ['ABC1234', 8], ['ABC1234', 12]]) {
    const hibc = { columns, hibc: true };
    assertEqual(codablock(text, hibc), codablockTheirs(text, hibc), `HIBC ${text} in ${columns}`);
  }
});

test('Codablock-F: the largest symbols, 44 rows of 62 data columns', () => {
  const text = letters(2700);
  const ours = codablock(text, { columns: 62 });
  assert.strictEqual(ours.length, 44);
  assertEqual(ours, codablockTheirs(text, { columns: 62 }), '2700 letters');
});

// The AIM Europe standard defines the rows, the code sets and the checks, not how an encoder
// sizes a symbol without columns nor which of several valid sequences it writes. Ours plans each row
// with the rules of its row planner; the C++ tests read ours back through zxing's Code 128 reader.
test('Codablock-F: where bwip-js sizes or encodes otherwise', () => {
  // No columns: ours takes the square root of the length plus 5 (at least 9 in all, 4 data columns);
  // bwip-js 8 data columns. Rows without columns: ours seeks the width that gives those rows, bwip-js
  // keeps 8 columns and pads.
  assert.strictEqual(codablock('AB')[0].length, 11 * 8 + 13);
  assert.strictEqual(codablockTheirs('AB')[0].length, 11 * 12 + 13);
  assert.strictEqual(codablock('Hello World 1234567890 abcdef', { rows: 2 }).length, 2);
  assert.strictEqual(codablockTheirs('Hello World 1234567890 abcdef', { rows: 2 }).length, 4);
  const cases = [
    // A row opens in set C only with four digits to take; with "345" left, ours opens in set B,
    // bwip-js in set C for one pair.
    ['ab12345', 4],
    ['Hello World 1234567890 abcdef', 4],
    // A control character followed by one that set A also takes: ours switches to set A for both (101)
    // and back; bwip-js shifts (98) once.
    ['Tab\tTab', 8],
  ];
  for (const [text, columns] of cases) {
    const ours = codablock(text, { columns });
    const bwip = codablockTheirs(text, { columns });
    assert.strictEqual(ours.length, bwip.length, `${JSON.stringify(text)} rows`);
    assert.notStrictEqual(firstDifference(ours, bwip), null,
      `${JSON.stringify(text)}: bwip-js now chooses as we do; move the case to the tables above`);
  }
});

// --- Aztec Runes ------------------------------------------------------------------------------------

test('Aztec Runes: every value 0 to 255', () => {
  for (let value = 0; value <= 255; value++) {
    const text = String(value);
    assertEqual(ourRows({ symbology: 'aztec-runes', text }), storedRows('aztecrune', text, {}), `rune ${value}`);
  }
  assertEqual(ourRows({ symbology: 'aztec-runes', text: '007' }), storedRows('aztecrune', '007', {}), 'rune 007');
});
