'use strict';
// createStream: argument conversion, memory-mode documents, bitmaps, messages and codes.
const test = require('node:test');
const assert = require('node:assert');
const { createStream } = require('..');

// The 20 positional arguments with the defaults a typical caller passes.
function args(overrides = {}) {
  const a = {
    data: 'ABC', symbology: 20, height: 50, whitespace: 0, border: 0, options: 8, bg: 'ffffff',
    fg: '000000', outfile: 'out.svg', scale: 1, option1: -1, option2: -1, option3: -1, showHrt: 1,
    text: '', inputMode: 0, eci: 0, primary: '', rotation: 0, dotSize: 0.8, ...overrides,
  };
  return [a.data, a.symbology, a.height, a.whitespace, a.border, a.options, a.bg, a.fg, a.outfile, a.scale,
    a.option1, a.option2, a.option3, a.showHrt, a.text, a.inputMode, a.eci, a.primary, a.rotation, a.dotSize];
}

test('memory mode returns the SVG document', () => {
  const r = createStream(...args());
  assert.strictEqual(r.code, 0);
  assert.strictEqual(r.message, '');
  assert.match(r.encodedData, /^<\?xml[\s\S]*<svg[\s\S]*<\/svg>\s*$/);
  assert.deepStrictEqual(r.bitmap, []);
  assert.strictEqual(r.width, 0);
  assert.strictEqual(r.height, 0);
});

test('memory mode returns the EPS document', () => {
  const r = createStream(...args({ outfile: 'out.eps' }));
  assert.strictEqual(r.code, 0);
  assert.match(r.encodedData, /^%!PS-Adobe-3\.0 EPSF-3\.0/);
});

test('a bitmap comes back as RGB integers', () => {
  const r = createStream(...args({ options: 0, outfile: 'out.bmp' }));
  assert.strictEqual(r.code, 0);
  assert.strictEqual(r.encodedData, '');
  assert.ok(r.width > 0 && r.height > 0);
  assert.strictEqual(r.bitmap.length, r.width * r.height * 3);
  assert.ok(r.bitmap.every((v) => Number.isInteger(v) && v >= 0 && v <= 255));
  assert.ok(r.bitmap.includes(0) && r.bitmap.includes(255));
});

test('outside memory mode an SVG name only renders a bitmap, which is not returned', () => {
  const r = createStream(...args({ options: 0 }));
  assert.strictEqual(r.code, 0);
  assert.strictEqual(r.encodedData, '');
  assert.deepStrictEqual(r.bitmap, []);
  assert.ok(r.width > 0);
});

test('the binding compares the extension in lower case only', () => {
  const r = createStream(...args({ outfile: 'OUT.SVG' }));
  assert.strictEqual(r.code, 0);
  assert.strictEqual(r.encodedData, '');
});

test('warnings and errors arrive as message and code', () => {
  let r = createStream(...args({ symbology: 0 }));
  assert.strictEqual(r.code, 2);
  assert.strictEqual(r.message, 'Warning 206: Symbology out of range');
  assert.match(r.encodedData, /<svg/);

  r = createStream(...args({ data: '' }));
  assert.strictEqual(r.code, 6);
  assert.strictEqual(r.message, 'Error 205: No input data');
  assert.deepStrictEqual(Object.keys(r).sort(), ['code', 'message']);

  r = createStream(...args({ rotation: 45 }));
  assert.strictEqual(r.code, 8);
  assert.strictEqual(r.message, 'Error 223: Invalid rotation angle');
});

test('argument conversion', () => {
  // A negative option keeps the default; a non-number ECI becomes INT_MIN and is refused.
  let r = createStream(...args({ option1: -5, option2: 'x', scale: -1, dotSize: -3 }));
  assert.strictEqual(r.code, 0);
  r = createStream(...args({ eci: 'abc' }));
  assert.strictEqual(r.code, 8);
  assert.strictEqual(r.message, 'Error 217: Symbology does not support ECI switching');
  // Numbers are truncated toward zero.
  r = createStream(...args({ symbology: 20.9 }));
  assert.strictEqual(r.code, 0);
  // Missing arguments convert like undefined: the numbers become INT_MIN, the flags keep their defaults.
  r = createStream('ABC', 20);
  assert.ok(r.code === 0 || r.code >= 5, r.message);
  // Long strings are cut to their fields.
  r = createStream(...args({ fg: '0000001122334455', bg: 'ffffff' }));
  assert.ok(r.code === 0 || r.code >= 5);
});

test('data are cut at U+0000 and non-ASCII text is UTF-8', () => {
  let r = createStream(...args({ data: 'AB\u0000CD' }));
  assert.strictEqual(r.code, 0);
  assert.match(r.encodedData, /^\s*AB\s*$/m);
  assert.doesNotMatch(r.encodedData, /CD/);
  r = createStream(...args({ data: 'caf\u00e9', inputMode: 1 }));
  assert.strictEqual(r.code, 0);
  assert.match(r.encodedData, /^\s*caf\u00e9\s*$/m);
  // An unpaired surrogate arrives as U+FFFD (valid UTF-8 outside Latin-1), not as malformed bytes.
  r = createStream(...args({ data: 'A\ud800', inputMode: 1 }));
  assert.strictEqual(r.message, 'Error 204: Invalid characters in input data');
});

test('calls keep no state', () => {
  const a = createStream(...args({ data: 'ONE' }));
  createStream(...args({ data: 'TWO', symbology: 0 }));
  const b = createStream(...args({ data: 'ONE' }));
  assert.strictEqual(a.encodedData, b.encodedData);
});

test('warnings 3 and 4 return only message and code', () => {
  const r = createStream(...args({ symbology: 71, data: '\u0416', inputMode: 1 }));
  assert.strictEqual(r.code, 3);
  assert.strictEqual(r.message, 'Warning 222: Encoded data includes ECI');
  assert.deepStrictEqual(Object.keys(r).sort(), ['code', 'message']);
});

test('matrix symbols come back as SVG', () => {
  for (const symbology of [58, 71, 55]) {
    const r = createStream(...args({ symbology, data: 'barsmith matrix' }));
    assert.strictEqual(r.code, 0, `${symbology}: ${r.message}`);
    assert.match(r.encodedData, /<svg/);
  }
});

test('each numeric argument is applied exactly when its condition holds', () => {
  const base = createStream(...args()).encodedData;
  const cases = [
    // [overrides, code, message]
    [{ dotSize: -0.5 }, 8, 'Error 221: Invalid dot size'], // above -1: taken, then refused
    [{ dotSize: -1 }, 0, ''], // not above -1: the default 0.8 stays
    [{ symbology: 71, eci: 2 ** 31 }, 8, 'Error 218: Invalid ECI mode'], // outside int: INT_MIN
    [{ symbology: 71, eci: NaN }, 8, 'Error 218: Invalid ECI mode'],
    [{ symbology: 71, eci: 3.9 }, 0, ''], // truncated to 3
    [{ outfile: `${'x'.repeat(252)}.svg` }, 8, 'Error 225: Unknown output format'], // cut to 255 bytes
  ];
  for (const [overrides, code, message] of cases) {
    const r = createStream(...args(overrides));
    assert.strictEqual(r.code, code, JSON.stringify(overrides));
    assert.strictEqual(r.message, message, JSON.stringify(overrides));
  }
  // A scale of 0 or below keeps 1.0: the same document as the default.
  for (const scale of [0, -2, NaN]) assert.strictEqual(createStream(...args({ scale })).encodedData, base);
  assert.notStrictEqual(createStream(...args({ scale: 2 })).encodedData, base);
  // Negative output options keep 0: no memory mode, a bitmap is rendered but not returned.
  const r = createStream(...args({ options: -1 }));
  assert.strictEqual(r.code, 0);
  assert.strictEqual(r.encodedData, '');
  assert.ok(r.width > 0);
});

test('a bitmap too large for one array throws instead of aborting the process', () => {
  assert.throws(() => createStream(...args({ options: 0, outfile: 'out.bmp', scale: 55 })), RangeError);
  assert.strictEqual(createStream(...args({ options: 0, outfile: 'out.svg', scale: 55 })).code, 0);
});

test('running out of memory for the bitmap array throws instead of ending the process', () => {
  // Under a 1.5 GB address-space limit the library's bitmap fits but the array's element list does not.
  const script = `const { createStream } = require(${JSON.stringify(require.resolve('..'))});
    try {
      const r = createStream('ABC', 20, 50, 0, 0, 0, 'ffffff', '000000', 'out.bmp', 50, -1, -1, -1, 1, '', 0, 0, '', 0, 0.8);
      console.log('result', r.code);
    } catch (e) { console.log('threw', e.message); }`;
  const child = require('node:child_process').spawnSync('bash', ['-c', `ulimit -v 1500000; exec "${process.execPath}" -e "$0"`, script],
    { encoding: 'utf8' });
  assert.strictEqual(child.signal, null, child.stderr);
  assert.strictEqual(child.status, 0, child.stderr);
  assert.match(child.stdout, /^(threw barsmith: out of memory|result (0|9))\n$/);
});
