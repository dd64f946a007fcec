'use strict';
// Postal codes through createStream: bar heights in the SVG document and the bitmap, and messages.
const test = require('node:test');
const assert = require('node:assert');
const { createStream } = require('..');

function stream(data, symbology, { outfile = 'out.svg', options = 8, scale = 1 } = {}) {
  return createStream(data, symbology, 0, 0, 0, options, 'ffffff', '000000', outfile, scale, -1, -1, -1, 1, '',
    0, 0, '', 0, 0.8);
}

// The bar rectangles of an SVG document as [x, y, height], the background left out.
function bars(svg) {
  return [...svg.matchAll(/<rect x="([\d.]+)" y="([\d.]+)" width="[\d.]+" height="([\d.]+)" \/>/g)]
    .map((m) => m.slice(1).map(Number));
}

test('four-state bars are full, ascender, descender or tracker high', () => {
  // Rows of 3, 2 and 3 modules (Mailmark 4, 2, 4), two pixels per module at scale 1.
  const cases = [
    { data: 'SN34RD1A', symbology: 70, count: 38, spans: ['0,16', '0,10', '6,16', '6,10'] },
    { data: '01234567094987654321-01234567891', symbology: 85, count: 65, spans: ['0,16', '0,10', '6,16', '6,10'] },
    { data: '41038422416563762EF61AH8T', symbology: 121, count: 78, spans: ['0,20', '0,12', '8,20', '8,12'] },
  ];
  for (const c of cases) {
    const r = stream(c.data, c.symbology);
    assert.strictEqual(r.code, 0, r.message);
    const found = bars(r.encodedData);
    assert.strictEqual(new Set(found.map(([x]) => x)).size, c.count);
    for (const [, y, h] of found) assert.ok(c.spans.includes(`${y},${y + h}`), `${c.symbology}: ${y} ${h}`);
  }
});

test('POSTNET bitmap has tall and short bars', () => {
  const r = stream('12345', 40, { outfile: 'out.bmp', options: 0 });
  assert.strictEqual(r.code, 0, r.message);
  assert.strictEqual(r.height, 24);
  assert.strictEqual(r.width, 126);
  const dark = (x, y) => r.bitmap[(y * r.width + x) * 3] < 128;
  // Frame bar tall, the first bar of "1" (SSSLL) short.
  assert.ok(dark(0, 0) && dark(0, 23));
  assert.ok(!dark(4, 11) && dark(4, 12) && dark(4, 23));
});

test('postal messages reach the caller', () => {
  const cases = [
    [70, 'AB-1', 6, 'Error 489: Invalid characters in data'],
    [85, '05234567094987654321', 6, 'Error 454: Invalid Barcode Identifier'],
    [121, '41F3842241656EF61AH8T ', 6, 'Error 584: Invalid Class'],
    [63, '1234567', 5, 'Error 401: Auspost input is wrong length'],
  ];
  for (const [symbology, data, code, message] of cases) {
    const r = stream(data, symbology);
    assert.strictEqual(r.code, code);
    assert.strictEqual(r.message, message);
  }
});
