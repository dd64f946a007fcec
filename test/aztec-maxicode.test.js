'use strict';
// Aztec Code, Aztec Runes and MaxiCode through createStream, read back from the bitmap with zxing-wasm.
const test = require('node:test');
const assert = require('node:assert');
const { readFileSync } = require('node:fs');
const { createStream } = require('..');

const readerPath = require.resolve('zxing-wasm/reader');
const { readBarcodesFromImageData, setZXingModuleOverrides } = require(readerPath);
setZXingModuleOverrides({
  wasmBinary: readFileSync(readerPath.replace(/cjs\/reader\/index\.js$/, 'reader/zxing_reader.wasm')),
});

function stream(data, symbology, { outfile = 'out.bmp', options = 0, scale = 2, option1 = -1, option2 = -1,
  eci = 0, primary = '', inputMode = 0 } = {}) {
  return createStream(data, symbology, 0, 0, 0, options, 'ffffff', '000000', outfile, scale, option1, option2, -1, 1,
    '', inputMode, eci, primary, 0, 0.8);
}

// The RGB bitmap with a white margin of 20 pixels, read by zxing-wasm.
async function read(r, format) {
  const margin = 20;
  const width = r.width + 2 * margin;
  const height = r.height + 2 * margin;
  const rgba = new Uint8ClampedArray(width * height * 4).fill(255);
  for (let y = 0; y < r.height; y++) {
    for (let x = 0; x < r.width; x++) {
      const from = (y * r.width + x) * 3;
      const to = ((y + margin) * width + x + margin) * 4;
      rgba[to] = r.bitmap[from];
      rgba[to + 1] = r.bitmap[from + 1];
      rgba[to + 2] = r.bitmap[from + 2];
    }
  }
  const found = await readBarcodesFromImageData({ data: rgba, width, height, colorSpace: 'srgb' },
    { tryHarder: true, formats: [format] });
  return found.filter((f) => f.isValid).map((f) => f.text);
}

test('Aztec symbols of every kind read back from the bitmap', async () => {
  const cases = [
    { data: 'Hello World', opts: {} },
    { data: 'Compact, four layers', opts: { option2: 4 } },
    { data: 'Full-range, 32 layers', opts: { option2: 36, scale: 1 } },
    { data: 'Level 4, 50 percent', opts: { option1: 4 } },
    { data: 'Grüße', opts: { inputMode: 1 } },
  ];
  for (const c of cases) {
    const r = stream(c.data, 92, c.opts);
    assert.strictEqual(r.code, 0, r.message);
    assert.deepStrictEqual(await read(r, 'Aztec'), [c.data]);
  }
  const runes = stream('255', 128);
  assert.strictEqual(runes.code, 0, runes.message);
  assert.deepStrictEqual(await read(runes, 'Aztec'), ['255']);
});

test('MaxiCode carries the primary message given as an argument', async () => {
  const r = stream('Secondary message', 57, { primary: '152382802840001' });
  assert.strictEqual(r.code, 0, r.message);
  assert.deepStrictEqual(await read(r, 'MaxiCode'), ['152382802\x1d840\x1d001\x1dSecondary message']);
  const mode4 = stream('Mode 4 message', 57, { option1: 4, scale: 1 });
  assert.deepStrictEqual(await read(mode4, 'MaxiCode'), ['Mode 4 message']);
});

test('MaxiCode SVG documents draw hexagons and the bull\'s-eye', () => {
  const r = stream('MaxiCode SVG', 57, { option1: 4, options: 8, outfile: 'out.svg' });
  assert.strictEqual(r.code, 0, r.message);
  assert.match(r.encodedData, /<svg/);
  assert.ok((r.encodedData.match(/<circle/g) || []).length === 6);
  assert.ok(/<path d="M/.test(r.encodedData));
});

test('Aztec and MaxiCode messages and codes', () => {
  const cases = [
    { r: stream('A', 92, { option1: 7 }), code: 2, message: 'Warning 503: Invalid error correction level - using default instead' },
    { r: stream('A', 92, { option2: 37 }), code: 8, message: 'Error 510: Invalid Aztec Code size' },
    { r: stream('256', 128), code: 6, message: 'Error 509: Input too large' },
    { r: stream('A', 57, { option1: 1 }), code: 8, message: 'Error 550: Invalid MaxiCode Mode' },
    { r: stream('A', 57, { option1: 2, primary: '123' }), code: 6, message: 'Error 551: Invalid length for Primary Message' },
  ];
  for (const c of cases) {
    assert.strictEqual(c.r.code, c.code);
    assert.strictEqual(c.r.message, c.message);
  }
});
