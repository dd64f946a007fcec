'use strict';
// DotCode, Code One, Ultracode and MaxiCode beside bwip-js, module for module, on inputs where both
// encoders make the same choices or where the options force them. No reader here knows DotCode, Code One
// or Ultracode (ZXingReader 1.4, zbarimg and zxing-wasm 1.3.5 find nothing in them), so bwip-js is their
// independent check; MaxiCode is also read back by zxing-wasm, here and in aztec-maxicode.test.js.
//
// Only what the symbol itself fixes is compared. DotCode: the dot array, one entry a position, as both
// give it (the renderer draws the dots). Ultracode: the colour of every module, bwip-js's colour numbers
// mapped onto ours. MaxiCode: the 33 x 30 module grid; bwip-js gives the dark modules as indexes into
// that grid rather than rows, and neither side's grid holds the bull's-eye, which the renderers draw.
//
// Where the two differ, the case is kept in a table with the rule that decides it.
const test = require('node:test');
const assert = require('node:assert');
const { readFileSync } = require('node:fs');
const { bwipjs, bwipRows, ourRows, picture, firstDifference } = require('./oracle');
const barsmith = require('..');

const readerPath = require.resolve('zxing-wasm/reader');
const { readBarcodesFromImageData, setZXingModuleOverrides } = require(readerPath);
setZXingModuleOverrides({
  wasmBinary: readFileSync(readerPath.replace(/cjs\/reader\/index\.js$/, 'reader/zxing_reader.wasm')),
});

// Test strings stand for bytes 0 to 255 (Latin-1); both sides are given those bytes as they are.
const bytes = (s) => Buffer.from(s, 'latin1');
const GS = '\x1d', RS = '\x1e', EOT = '\x04';
const eciPrefix = (eci) => `^ECI${String(eci).padStart(6, '0')}`;
// GS1 bracket syntax as bwip-js writes it.
const parenthesised = (s) => s.replace(/\[/g, '(').replace(/\]/g, ')');

function assertEqualSymbols(ours, theirs, label) {
  const d = firstDifference(ours, theirs);
  assert.strictEqual(d, null, `${label}: ${d}\nours:\n${picture(ours)}\nbwip-js:\n${picture(theirs)}`);
}

// --- DotCode -------------------------------------------------------------------------------------

// Ours and bwip-js's for one case. bwip-js is given our width, so that only the data, the check words,
// the mask and the placement are compared; the automatic width is compared apart.
// `mask` is ours (4 to 7: masks 0 to 3 with the corner dots forced dark); bwip-js is given `theirMask`,
// by default the same mask 0 to 3.
function dotcodePair({ text, gs1 = false, eci = 0, readerInit = false, columns, mask, theirMask = mask }) {
  const options = { symbology: 'dotcode', text: gs1 ? text : bytes(text) };
  if (gs1) options.gs1 = true;
  if (eci) options.eci = eci;
  if (readerInit) options.readerInit = true;
  if (columns !== undefined) options.columns = columns;
  if (mask !== undefined) options.mask = mask;
  const ours = ourRows(options);
  const theirOptions = { binarytext: true, columns: ours[0].length };
  if (theirMask !== undefined) theirOptions.mask = theirMask;
  let theirText = gs1 ? parenthesised(text) : text;
  if (eci || readerInit) {
    theirText = (readerInit ? '^FNC3' : '') + (eci ? eciPrefix(eci) : '') + theirText;
    theirOptions.parsefnc = true;
  }
  return { ours, theirs: bwipRows(gs1 ? 'gs1dotcode' : 'dotcode', theirText, theirOptions) };
}

test('DotCode equals bwip-js over every code set, shift, latch and macro', () => {
  const cases = [
    { text: '12345', why: 'FNC1 prefix for leading digits, pairs in set C, a lone digit through set B' },
    { text: '1234' }, { text: '123' }, { text: 'A1' },
    { text: '\tABC', why: 'a leading HT: latch to set A' },
    { text: 'abc\r\ndef', why: 'CR LF as one set B codeword' },
    { text: 'AB\x01CD', why: 'a control character: shift to set A' },
    { text: 'ab\x01\x02cd', why: 'two control characters: latch to set A, shift back to set B' },
    { text: 'a\x01b' }, { text: 'A\x7fB' },
    { text: 'ABC123456789DEF', why: 'set B to set C and back' },
    { text: '12345678901234567890' },
    { text: '17123456101234', why: 'the "17...10" date prefix of set C' },
    { text: '\xff\xfe12', why: 'Binary Shifts before digits' },
    { text: 'x\xe9y\xe9z', why: 'Binary Shifts inside set B' },
    { text: '\x80\x81\x82abc', why: 'Binary Latch, a short byte group, latch back to set B' },
    { text: '\xc0\xc1\xc2\xc3\xc4\xc5\xc6\xc7\xc8\xc9\xca12345678', why: 'full byte groups, digit pairs inside Binary' },
    { text: `[)>${RS}05${GS}ABC${RS}${EOT}`, why: 'macro 05' },
    { text: `[)>${RS}06${GS}ABC${RS}${EOT}`, why: 'macro 06' },
    { text: `[)>${RS}12${GS}ABC${RS}${EOT}`, why: 'macro 12' },
    { text: `[)>${RS}07ABC${EOT}`, why: 'macro with a two-digit format' },
    { text: `[)>${RS}07${GS}ABC${RS}${EOT}` },
    { text: 'The quick brown fox jumps over the lazy dog 0123456789' },
    { text: 'a'.repeat(60) }, { text: '9'.repeat(80) }, { text: 'A'.repeat(100) },
    { text: 'Hello', eci: 3 }, { text: 'ABC', eci: 899 }, { text: 'ABC', eci: 12345, why: 'a three-codeword ECI' },
    { text: 'Init', readerInit: true },
    { text: '[01]09501101530003', gs1: true }, { text: '[01]09501101530003[17]201231', gs1: true },
    { text: '[01]09501101530003[10]AB12', gs1: true }, { text: '[01]09501101530003[10]ABCDEF', gs1: true },
    { text: '[01]09501101530003[21]12345678', gs1: true },
    { text: '[01]09501101530003[10]1234[21]ABC', gs1: true, why: 'FNC1 after a variable-length field' },
    { text: '[01]09501101530003[3103]000123[10]XYZ', gs1: true },
    { text: 'Mask test 123', mask: 0 }, { text: 'Mask test 123', mask: 1 },
    { text: 'Mask test 123', mask: 3 },
    // Given a mask whose score is at most h x w / 2, bwip-js also forces the corner dots, which our masks
    // 4 to 7 do on request: its mask 2 is our 6 here.
    { text: 'Mask test 123', mask: 6, theirMask: 2 },
    { text: 'Columns', columns: 13 }, { text: 'Columns', columns: 15 }, { text: 'Columns', columns: 20 },
    { text: 'Columns', columns: 31 }, { text: 'Columns', columns: 50, why: 'wide and low: 7 rows' },
  ];
  for (const c of cases) {
    const { ours, theirs } = dotcodePair(c);
    assertEqualSymbols(ours, theirs, JSON.stringify(c));
  }
});

test('DotCode: where bwip-js chooses otherwise, the rule that decides it', () => {
  // The width and height are the encoder's choice: the standard asks only that their sum be odd and
  // that they hold the dots. Ours follows our own sizing rule; with our width bwip-js makes our symbol.
  for (const [text, ourSize, theirSize] of [['Hello', [12, 19], [13, 18]], ['Hello World 123456 abc', [20, 31], [21, 30]]]) {
    const ours = ourRows({ symbology: 'dotcode', text });
    const theirs = bwipRows('dotcode', text, {});
    assert.deepStrictEqual([ours.length, ours[0].length], ourSize, text);
    assert.deepStrictEqual([theirs.length, theirs[0].length], theirSize, text);
    assert.strictEqual((ourSize[0] + ourSize[1]) % 2, 1);
    assertEqualSymbols(ours, bwipRows('dotcode', text, { columns: ourSize[1] }), text);
  }
  // Equal mask scores: ours takes the later mask, bwip-js the earlier. The mask number travels in the
  // symbol's first two dots, so a reader takes either; forced to our mask, bwip-js makes our symbol.
  for (const [text, eci, ourMask] of [['\x00\x01\x02\x03', 0, 3], ['\x1cA', 0, 7], ['\xe9t\xe9', 26, 3]]) {
    const auto = dotcodePair({ text, eci });
    assert.notStrictEqual(firstDifference(auto.ours, auto.theirs), null, JSON.stringify(text));
    const forced = dotcodePair({ text, eci, mask: ourMask, theirMask: ourMask % 4 });
    assertEqualSymbols(forced.ours, auto.ours, `${JSON.stringify(text)} mask ${ourMask}`);
    assertEqualSymbols(forced.ours, forced.theirs, `${JSON.stringify(text)} mask ${ourMask}`);
  }
  // Leaving Binary mode right after a full group of five bytes: ours closes the group with a codeword 0
  // (an empty group, no bytes), bwip-js writes nothing. Both decode to the same bytes; ours costs one
  // codeword, which here needs a taller symbol.
  const binary = dotcodePair({ text: '\x80\x81\x82\x83\x84abc' });
  assert.deepStrictEqual([binary.ours.length, binary.theirs.length], [17, 15]);
  // Set choice between digits in GS1 data: after "[10]ABC" ours latches to set B for "ABC123", the FNC1,
  // "21XYZ"; bwip-js shifts to set B for "ABC1" and takes "23" as a set C pair. Both are valid encodations;
  // ours is one codeword longer.
  const gs1 = dotcodePair({ text: '[01]09501101530003[10]ABC123[21]XYZ', gs1: true });
  assert.notStrictEqual(firstDifference(gs1.ours, gs1.theirs), null);
  // Data of exactly two digits: ours writes the pair alone; bwip-js puts the FNC1 in front that marks
  // data starting with digits as not GS1, which ours writes only for more than two bytes ("123" above).
  const twoDigits = dotcodePair({ text: '82' });
  assert.notStrictEqual(firstDifference(twoDigits.ours, twoDigits.theirs), null);
  const threeDigits = dotcodePair({ text: '182' });
  assertEqualSymbols(threeDigits.ours, threeDigits.theirs, '182');
});

// --- Code One ------------------------------------------------------------------------------------

// GS1 data as bwip-js's Code One takes it: FNC1 first, and FNC1 after each variable-length field.
function codeOneGs1(text) {
  const fixed = new Set(['01', '17', '3103']);
  const fields = [...text.matchAll(/\[(\d+)\]([^[]*)/g)];
  return '^FNC1' + fields.map(([, ai, v], i) => ai + v + (i < fields.length - 1 && !fixed.has(ai) ? '^FNC1' : '')).join('');
}

test('Code One equals bwip-js in every version and every encodation mode', () => {
  const cases = [
    { text: 'Hello' }, { text: '12345' },
    { text: '1234567890123', why: 'Decimal for a run of 13 digits to the end' },
    { text: '123456789012345678901234' }, { text: '1'.repeat(100) },
    { text: 'HELLO WORLD', why: 'C40' }, { text: 'hello world', why: 'Text' }, { text: 'Hello World' },
    { text: 'ABC*>\r123' }, { text: 'ABC*DEF>GHI\rJKL*MNO', why: 'EDI' },
    { text: 'ABCDEFGHIJK' }, { text: 'ABCDEFGHIJKL' }, { text: 'abcdefghijklm' }, { text: 'ABCDEFGHIJ1' },
    { text: 'ABCDEFGHIJKLMNOPQRS' }, { text: 'abcdefghijklmnopqrs', why: 'C40 and Text endings' },
    { text: 'A\x80\x81B' }, { text: 'abc\xe9def' }, { text: '\xe9t\xe9', why: 'upper shift' },
    { text: '\x80'.repeat(30), why: 'Byte mode' }, { text: '\x80'.repeat(260), why: 'two byte-count codewords' },
    { text: 'x\x01y' }, { text: 'A1B2C3D4E5F6G7H8' }, { text: 'AB12CD34EF56' },
    { text: 'ABCDEF12345678901234567890abcdef' },
    { text: 'Mixed 1234567890123 text and MORE TEXT 98765432109876543210 end' },
    { text: '1'.repeat(3000) }, { text: 'A'.repeat(2000) }, { text: '\xff'.repeat(1400), why: 'version H' },
    { text: 'Hello', eci: 3 }, { text: 'A\\B', eci: 26, why: 'the ECI escape doubles a backslash' },
    ...['A', 'B', 'C', 'D', 'E', 'F', 'G', 'H'].map((version) => ({ text: 'Version test', version })),
    { text: '123456', version: 'S', their: 'S-10' }, { text: '1234567', version: 'S', their: 'S-20' },
    { text: '123456789012345678', version: 'S', their: 'S-30' },
    { text: 'ABC', version: 'T', their: 'T-16' }, { text: '1234567890', version: 'T', their: 'T-16' },
    { text: 'Hello World 12345', version: 'T', their: 'T-32' },
    { text: 'Hello World 12345 abcdefghij', version: 'T', their: 'T-32' },
    { text: 'Hello World 12345 abcdefghij ABCDEFGHIJ', version: 'T', their: 'T-48' },
    { text: '[01]09501101530003', gs1: true, why: 'FNC1 with Decimal' },
    { text: '[01]09501101530003[10]ABC123[21]XYZ', gs1: true },
    { text: '[01]09501101530003[3103]000123', gs1: true },
    { text: '[01]09501101530003[21]abcdefghijkl', gs1: true },
    { text: '[10]ABC[21]12345678901234567890', gs1: true, why: 'FNC1 in ASCII mode, then Decimal' },
    { text: '[01]09501101530003[17]201231[10]ABC123', gs1: true },
  ];
  for (const c of cases) {
    const options = { symbology: 'codeone', text: c.gs1 ? c.text : bytes(c.text) };
    if (c.gs1) options.gs1 = true;
    if (c.eci) options.eci = c.eci;
    if (c.version) options.version = c.version;
    const theirOptions = { binarytext: true };
    if (c.version) theirOptions.version = c.their || c.version;
    let theirText = c.text;
    if (c.gs1) theirText = codeOneGs1(c.text);
    if (c.eci) theirText = eciPrefix(c.eci) + c.text;
    if (c.gs1 || c.eci) theirOptions.parsefnc = true;
    assertEqualSymbols(ourRows(options), bwipRows('codeone', theirText, theirOptions), JSON.stringify(c));
  }
});

test('Code One: where the look-ahead chooses otherwise, both are valid', () => {
  // The mode look-ahead is the encoder's choice: a decoder follows whatever latches it finds. Ours and
  // bwip-js's differ on some mixed data (here: Byte mode from the start against ASCII first, and C40
  // against ASCII for a digit run), each sometimes the shorter; the version is the same.
  for (const text of ['BVHDB-kTD\xff \xa0-\t\x1c\n\x00', '..:,  \xe9\xc4\xff011JHSIVQI: .']) {
    const ours = ourRows({ symbology: 'codeone', text: bytes(text) });
    const theirs = bwipRows('codeone', text, { binarytext: true });
    assert.notStrictEqual(firstDifference(ours, theirs), null, JSON.stringify(text));
    assert.deepStrictEqual([ours.length, ours[0].length], [theirs.length, theirs[0].length], JSON.stringify(text));
  }
});

// --- Ultracode -----------------------------------------------------------------------------------

// bwip-js numbers the colours W 0, C 1, M 3, Y 5, G 6, K 9; ours C 1 ... G 6, K 7, W 8.
const ultraToBwip = [0, 1, 2, 3, 4, 5, 6, 9, 0];

function ultraOurs(options) {
  return barsmith.toMatrix(options).rows.map((r) => Array.from(r, (c) => ultraToBwip[c]));
}

function ultraTheirs(text, options) {
  const [sym] = bwipjs.raw('ultracode', text, { binarytext: true, ...options });
  const rows = [];
  for (let y = 0; y < sym.pixy; y++) rows.push(Array.from(sym.pixs.slice(y * sym.pixx, (y + 1) * sym.pixx)));
  return rows;
}

// The column-count tiles sit in column 2: upper tile rows 1, 4, 7 or 10 on, lower tile 6 rows further.
const ultraDccRows = { 2: [1, 7], 3: [4, 10], 4: [7, 13], 5: [10, 16] };

function withoutColumnCount(rows) {
  const tileRows = (rows.length - 1) / 6;
  const skip = new Set();
  for (const a of ultraDccRows[tileRows]) for (let y = a; y < a + 5; y++) skip.add(y);
  return rows.map((r, y) => (skip.has(y) ? [...r.slice(0, 2), ...r.slice(3)] : r));
}

// Ultracode without compression (8-bit data after the start codeword 257), the only encodation bwip-js
// has. bwip-js follows revision 2 of the AIM Ultracode standard by default, whose column-count tiles
// and levels differ; ours follows revision 1, so bwip-js is asked for revision 1 (`rev: 1`), levels EC0 to EC5 being
// our `eccLevel` 1 to 6.
test('Ultracode equals bwip-js (revision 1) at every level, in 2 and 3 tile rows', () => {
  const cases = [
    { text: 'A' }, { text: 'ABC' }, { text: 'Hello' }, { text: 'Hello World 12345' },
    { text: 'x'.repeat(40), why: '3 tile rows' }, { text: '\xe9\xe8'.repeat(30), why: 'a clock column at 19' },
    ...[1, 2, 3, 4, 5, 6].map((eccLevel) => ({ text: 'Level test 1234', eccLevel })),
    { text: 'x'.repeat(78), eccLevel: 1, why: 'the widest 3-row symbols, past the clock column at 35' },
    { text: 'x'.repeat(50), eccLevel: 6 },
  ];
  for (const c of cases) {
    const options = { symbology: 'ultracode', text: bytes(c.text) };
    const theirOptions = { rev: 1 };
    if (c.eccLevel) {
      options.eccLevel = c.eccLevel;
      theirOptions.eclevel = `EC${c.eccLevel - 1}`;
    }
    assertEqualSymbols(ultraOurs(options), ultraTheirs(c.text, theirOptions), JSON.stringify(c));
  }
});

test('Ultracode in 4 and 5 tile rows: equal but for the column-count value', () => {
  // Our column-count value is the grid width less 23 (4 tile rows) or 30 (5 tile rows), the narrowest
  // grids of those heights; bwip-js subtracts 22 and 29, the fewest tile columns, so its value is ours
  // plus one: its tiles are ours for a grid one column wider. Everything else is equal. Only one of the
  // two can be what the standard's column-count clause means; ours is kept until that is settled.
  const column = (rows, x) => rows.map((r) => r[x]);
  const oursFor = (n) => ultraOurs({ symbology: 'ultracode', text: bytes('w'.repeat(n)) });
  for (const n of [100, 150, 200]) {
    const ours = oursFor(n);
    const theirs = ultraTheirs('w'.repeat(n), { rev: 1 });
    assert.notStrictEqual(firstDifference(ours, theirs), null, `${n} bytes`);
    assertEqualSymbols(withoutColumnCount(ours), withoutColumnCount(theirs), `${n} bytes`);
    let m = n;
    while (oursFor(m)[0].length === ours[0].length) m++;
    const wider = oursFor(m);
    assert.deepStrictEqual([wider.length, wider[0].length], [ours.length, ours[0].length + 1], `${n} bytes`);
    assert.deepStrictEqual(column(theirs, 2), column(wider, 2), `${n} bytes`);
  }
});

// --- MaxiCode ------------------------------------------------------------------------------------

// bwip-js's MaxiCode as the 33 x 30 module grid: it lists the dark modules by index, row by row.
function maxiTheirs(text, options = {}) {
  const [sym] = bwipjs.raw('maxicode', text, { binarytext: true, ...options });
  const rows = Array.from({ length: 33 }, () => new Array(30).fill(0));
  for (const i of sym.pixs) rows[Math.floor(i / 30)][i % 30] = 1;
  return rows;
}

// bwip-js takes the primary message inside the data: postcode, country and service separated by GS,
// after the "[)>" RS "01" GS "vv" header when there is one.
function maxiPrimaryText(primary, secondary, scm) {
  const post = primary.slice(0, -6).trimEnd().split(' ')[0];
  const text = `${post}${GS}${primary.slice(-6, -3)}${GS}${primary.slice(-3)}${GS}${secondary}`;
  return scm === undefined ? text : `[)>${RS}01${GS}${String(scm).padStart(2, '0')}${text}`;
}

function maxiOurs(c) {
  const options = { symbology: 'maxicode', text: bytes(c.text) };
  if (c.mode) options.mode = c.mode;
  if (c.primary) options.primary = c.primary;
  if (c.scm !== undefined) options.scmVersion = c.scm;
  if (c.eci) options.eci = c.eci;
  return ourRows(options);
}

test('MaxiCode equals bwip-js in modes 2 to 6, code sets, ECI and the structured carrier message', () => {
  const secondary = ['Hello', 'HELLO WORLD', 'hello world', '123456789', '12345678', 'aB', 'Ab\rC', 'A,B.C/D:E',
    'a,b.c/d:e', '\x80\x81\xe9\xff', '\xe0\xe1\xe2\xe3\xe4\xe5', `A\x1cB${GS}C${RS}D`, 'a\x1cb', 'A B c D'];
  const cases = [
    ...[4, 5, 6].flatMap((mode) => secondary.map((text) => ({ text, mode }))),
    { text: 'x'.repeat(90), mode: 4, why: 'a full mode 4 symbol' }, { text: 'x'.repeat(90), mode: 6 },
    { text: 'Hello', mode: 4, eci: 3 }, { text: '\xe9t\xe9', mode: 4, eci: 26 },
    { text: 'ABC', mode: 4, eci: 899 }, { text: 'ABC', mode: 4, eci: 12345 },
    { text: 'Secondary message', primary: '152382802840001', why: 'mode 2, nine-digit postcode' },
    { text: 'Postcode with space', primary: '1234 6840001', why: 'mode 2 stops at the space' },
    { text: 'Alphanumeric postcode', primary: 'B1050056999', why: 'mode 3' },
    { text: 'UK postcode', primary: 'W1A1AA826001' }, { text: 'Mode given', primary: 'B1050056999', mode: 3 },
    { text: `1Z00004951${GS}UPSN${GS}06X610${GS}159${GS}1234567${GS}1/1${GS}${GS}Y${GS}634 ALPHA DR${GS}PITTSBURGH${GS}PA${RS}${EOT}`,
      primary: '152382802840001', scm: 96, why: 'a carrier message with the "[)>" RS "01" GS "96" header' },
    { text: 'data', primary: 'B1050056999', scm: 0 },
  ];
  for (const c of cases) {
    const ours = maxiOurs(c);
    const theirs = c.primary ?
      maxiTheirs(maxiPrimaryText(c.primary, c.text, c.scm), { mode: /^[0-9 ]+$/.test(c.primary.slice(0, -6)) ? 2 : 3 }) :
      maxiTheirs(c.eci ? eciPrefix(c.eci) + c.text : c.text, c.eci ? { mode: c.mode, parsefnc: true } : { mode: c.mode });
    assertEqualSymbols(ours, theirs, JSON.stringify(c));
  }
});

// Our MaxiCode module grid as an RGB bitmap with a white margin, read by zxing-wasm.
async function readMaxi(c) {
  const options = { symbology: 'maxicode', text: bytes(c.text), scale: 2 };
  if (c.mode) options.mode = c.mode;
  if (c.primary) options.primary = c.primary;
  if (c.scm !== undefined) options.scmVersion = c.scm;
  const img = barsmith.toImage(options);
  const margin = 20, width = img.width + 2 * margin, height = img.height + 2 * margin;
  const rgba = new Uint8ClampedArray(width * height * 4).fill(255);
  for (let y = 0; y < img.height; y++) {
    rgba.set(img.data.subarray(y * img.width * 4, (y + 1) * img.width * 4), ((y + margin) * width + margin) * 4);
  }
  const found = await readBarcodesFromImageData({ data: rgba, width, height, colorSpace: 'srgb' },
    { tryHarder: true, formats: ['MaxiCode'] });
  return found.filter((f) => f.isValid).map((f) => Buffer.from(f.bytes).toString('latin1'));
}

test('MaxiCode: where bwip-js chooses otherwise, the rule that decides it; ours reads back', async () => {
  // ISO/IEC 16023 leaves the encodation to the encoder: where to put a numeric shift in a run of more
  // than nine digits, whether to shift or latch to set B before padding, whether to lock in set C, D or
  // E for fewer than four characters, and in which set to pad. Each case below is such a choice (ours
  // follows our own rules) and reads back as its data.
  const choices = [
    { text: 'ABC123456789012DEF', mode: 4, why: 'numeric shift over the first nine digits (bwip-js: the last nine)' },
    { text: '1'.repeat(120), mode: 4 },
    { text: 'a', mode: 4, why: 'latch to set B and pad in B (bwip-js: shift to B, pad in A)' },
    { text: '\x1f\x7f', mode: 6 },
    { text: '\x01\x02\x1b', mode: 4, why: 'three set E characters shifted one by one (bwip-js: locks in E)' },
    { text: '\xa0\xa1\xa2\xa3\xa4\xa5\xa6\xa7\xa8\xa9', mode: 5, why: 'latch to A before the pad (bwip-js: pads in E)' },
    { text: 'x', primary: '123456789840001', scm: 1 },
  ];
  for (const c of choices) {
    const theirs = c.primary ?
      maxiTheirs(maxiPrimaryText(c.primary, c.text, c.scm), { mode: 2 }) : maxiTheirs(c.text, { mode: c.mode });
    assert.notStrictEqual(firstDifference(maxiOurs(c), theirs), null, JSON.stringify(c));
    const expected = c.primary ? maxiPrimaryText(c.primary, c.text, c.scm) : c.text;
    assert.deepStrictEqual(await readMaxi(c), [expected], JSON.stringify(c));
  }
  // A five-digit postcode in mode 2: ISO/IEC 16023 encodes the postcode's length (1 to 9 digits) beside
  // its value, so ours encodes "12345" as it is and a reader returns "12345". bwip-js pads it to nine
  // digits, "123450000", which changes the postcode; ours follows the standard.
  const zip5 = { text: 'Five digit zip', primary: '12345840001' };
  const padded = maxiTheirs(maxiPrimaryText('123450000840001', zip5.text), { mode: 2 });
  assertEqualSymbols(maxiTheirs(maxiPrimaryText(zip5.primary, zip5.text), { mode: 2 }), padded, 'bwip-js pads');
  assert.notStrictEqual(firstDifference(maxiOurs(zip5), padded), null);
  assert.deepStrictEqual(await readMaxi(zip5), [`12345${GS}840${GS}001${GS}Five digit zip`]);
});
