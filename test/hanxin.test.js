'use strict';
// Han Xin Code through createStream: sizes, the finder patterns in the bitmap, Chinese text in Unicode
// mode, the SVG document and the messages. No reader here knows Han Xin: the C++ tests read the
// symbols back with their own reader.
const test = require('node:test');
const assert = require('node:assert');
const { createStream } = require('..');

function stream(data, { outfile = 'out.bmp', options = 0, option1 = -1, option2 = -1, option3 = -1, inputMode = 0,
  eci = 0 } = {}) {
  return createStream(data, 116, 0, 0, 0, options, 'ffffff', '000000', outfile, 1, option1, option2, option3, 1, '',
    inputMode, eci, '', 0, 0.8);
}

// Dark modules of the bitmap, two pixels per module at scale 1.
function modules(r) {
  const n = r.width / 2;
  const dark = (row, col) => r.bitmap[((2 * row) * r.width + 2 * col) * 3] === 0;
  return { n, dark };
}

// Nested L shapes, 1:1:1:1:3 from the corner they turn around.
const nested = (a, b) => Math.min(a, b) >= 4 || Math.min(a, b) % 2 === 0;

test('versions are 21 + 2v modules square, with the four finder patterns', () => {
  for (const version of [1, 2, 3, 4, 20]) {
    const r = stream('Han Xin 12345', { option2: version });
    assert.strictEqual(r.code, 0, r.message);
    const { n, dark } = modules(r);
    assert.strictEqual(n, 21 + 2 * version);
    assert.strictEqual(r.height, r.width);
    for (let a = 0; a < 7; a++) {
      for (let b = 0; b < 7; b++) {
        assert.strictEqual(dark(a, b), nested(a, b), `upper left ${a},${b}`);
        assert.strictEqual(dark(a, n - 1 - b), nested(a, b), `upper right ${a},${b}`);
        assert.strictEqual(dark(n - 1 - a, n - 1 - b), nested(a, b), `lower right ${a},${b}`);
        assert.strictEqual(dark(n - 7 + a, 6 - b), nested(a, b), `lower left ${a},${b}`);
      }
    }
  }
});

test('Chinese text in Unicode mode and the automatic size', () => {
  const r = stream('汉信码 Han Xin', { inputMode: 1 });
  assert.strictEqual(r.code, 0, r.message);
  assert.strictEqual(modules(r).n, 23);
  const longer = stream('汉信码'.repeat(40), { inputMode: 1 });
  assert.strictEqual(longer.code, 0, longer.message);
  assert.ok(modules(longer).n > 23);
});

test('memory mode returns the SVG document', () => {
  const r = stream('12345', { options: 8, outfile: 'out.svg' });
  assert.strictEqual(r.code, 0, r.message);
  assert.match(r.encodedData, /^<\?xml[\s\S]*<svg[\s\S]*<\/svg>\s*$/);
});

test('messages', () => {
  const cases = [
    [stream('\x80'.repeat(3300)), 5, 'Error 541: Input too long for selected error correction level'],
    [stream('1234567890'.repeat(6), { option2: 1 }), 5, 'Error 542: Input too long for selected symbol size'],
    [stream('汉', { inputMode: 1, eci: 3 }), 6, 'Error 575: Invalid characters in input data'],
  ];
  for (const [r, code, message] of cases) {
    assert.strictEqual(r.code, code);
    assert.strictEqual(r.message, message);
  }
});
