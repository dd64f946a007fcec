'use strict';
// DotCode and Ultracode through createStream: dots in SVG, colour tiles in bitmaps and SVG, messages.
const test = require('node:test');
const assert = require('node:assert');
const { createStream } = require('..');

function args(overrides = {}) {
  const a = {
    data: 'DotCode 123', symbology: 115, height: 0, whitespace: 0, border: 0, options: 8, bg: 'ffffff',
    fg: '000000', outfile: 'out.svg', scale: 1, option1: -1, option2: 0, option3: 0, showHrt: 0,
    text: '', inputMode: 0, eci: 0, primary: '', rotation: 0, dotSize: 0.8, ...overrides,
  };
  return [a.data, a.symbology, a.height, a.whitespace, a.border, a.options, a.bg, a.fg, a.outfile, a.scale,
    a.option1, a.option2, a.option3, a.showHrt, a.text, a.inputMode, a.eci, a.primary, a.rotation, a.dotSize];
}

test('DotCode comes back as an SVG of dots', () => {
  const r = createStream(...args());
  assert.strictEqual(r.code, 0, r.message);
  const circles = r.encodedData.match(/<circle /g) || [];
  assert.ok(circles.length > 20);
  assert.strictEqual((r.encodedData.match(/<rect /g) || []).length, 1);  // the background
});

test('DotCode sizes and masks are options', () => {
  const narrow = createStream(...args({ options: 0, outfile: 'out.bmp', option2: 13, scale: 1 }));
  assert.strictEqual(narrow.code, 0, narrow.message);
  assert.strictEqual(narrow.width, 13 * 2 + 1);
  const masked = createStream(...args({ option3: 5 << 8 }));
  assert.strictEqual(masked.code, 0, masked.message);
  const tooWide = createStream(...args({ option2: 201 }));
  assert.strictEqual(tooWide.code, 8);
  assert.strictEqual(tooWide.message, 'Error 526: Specified symbol size is too large');
  const tooNarrow = createStream(...args({ option2: 4 }));
  assert.strictEqual(tooNarrow.code, 8);
  assert.strictEqual(tooNarrow.message, 'Error 527: Specified symbol size has a dimension which is too small');
});

test('Ultracode bitmaps carry the tile colours', () => {
  const r = createStream(...args({ symbology: 144, data: 'Ultracode colours', options: 0, outfile: 'out.bmp' }));
  assert.strictEqual(r.code, 0, r.message);
  const seen = new Set();
  for (let i = 0; i < r.bitmap.length; i += 3) seen.add(`${r.bitmap[i]},${r.bitmap[i + 1]},${r.bitmap[i + 2]}`);
  for (const rgb of ['0,255,255', '255,0,255', '255,255,0', '0,255,0', '0,0,0', '255,255,255']) {
    assert.ok(seen.has(rgb), rgb);
  }
});

test('Ultracode SVG fills the tiles with their colours; long data and bad ECIs are refused', () => {
  const r = createStream(...args({ symbology: 144, data: 'Ultracode colours', option3: 128 }));
  assert.strictEqual(r.code, 0, r.message);
  for (const fill of ['#00ffff', '#ff00ff', '#ffff00', '#00ff00']) {
    assert.ok(r.encodedData.includes(`fill="${fill}"`), fill);
  }
  const long = createStream(...args({ symbology: 144, data: 'x'.repeat(300) }));
  assert.strictEqual(long.code, 5);
  assert.strictEqual(long.message, 'Error 591: Data too long for selected error correction capacity');
  const eci = createStream(...args({ symbology: 144, data: 'A', eci: 811800 }));
  assert.strictEqual(eci.code, 8);
  assert.strictEqual(eci.message, 'Error 590: ECI value not supported by Ultracode');
  const dotEci = createStream(...args({ eci: 811800 }));
  assert.strictEqual(dotEci.code, 8);
  assert.strictEqual(dotEci.message, 'Error 525: Invalid ECI');
});
