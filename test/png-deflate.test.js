'use strict';
// PNG files from toPNG decoded by hand: chunks and their CRCs, the zlib stream through Node's own inflate
// (which checks the Adler-32), the scanlines unpacked through the palette and compared with toImage's
// pixels, and a reader that decodes the files.
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const zlib = require('node:zlib');
const barsmith = require(process.env.BARSMITH_UNDER_TEST || '..');
const { tempDir, readAll } = require('./helpers');

const { toPNG, toImage } = barsmith;

// The chunks of a PNG file, each { type, data }, after checking the signature and every CRC.
function chunksOf(png) {
  assert.deepStrictEqual([...png.subarray(0, 8)], [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
  const chunks = [];
  for (let at = 8; at < png.length;) {
    const size = png.readUInt32BE(at);
    const type = png.toString('latin1', at + 4, at + 8);
    if (zlib.crc32) assert.strictEqual(png.readUInt32BE(at + 8 + size), zlib.crc32(png.subarray(at + 4, at + 8 + size)), type);
    chunks.push({ type, data: png.subarray(at + 8, at + 8 + size) });
    at += 12 + size;
  }
  return chunks;
}

// RGBA pixels of one of our PNGs: palette images at 1, 2, 4 or 8 bits, or 8-bit RGBA, every filter byte 0.
function decode(png) {
  const chunks = chunksOf(png);
  const ihdr = chunks[0].data;
  const width = ihdr.readUInt32BE(0), height = ihdr.readUInt32BE(4), depth = ihdr[8], colourType = ihdr[9];
  const plte = chunks.find((c) => c.type === 'PLTE');
  const rows = zlib.inflateSync(Buffer.concat(chunks.filter((c) => c.type === 'IDAT').map((c) => c.data)));
  const stride = 1 + (colourType === 6 ? 4 * width : Math.ceil((width * depth) / 8));
  assert.strictEqual(rows.length, stride * height);
  const data = Buffer.alloc(width * height * 4);
  for (let y = 0; y < height; y++) {
    const row = rows.subarray(y * stride, (y + 1) * stride);
    assert.strictEqual(row[0], 0, `filter byte of row ${y}`);
    if (colourType === 6) {
      row.copy(data, y * width * 4, 1);
      continue;
    }
    for (let x = 0; x < width; x++) {
      const bit = x * depth;
      const index = (row[1 + (bit >> 3)] >> (8 - depth - (bit & 7))) & ((1 << depth) - 1);
      assert.ok(index * 3 < plte.data.length, `palette index ${index} at ${x},${y}`);
      plte.data.copy(data, (y * width + x) * 4, index * 3, index * 3 + 3);
      data[(y * width + x) * 4 + 3] = 255;
    }
  }
  return { width, height, depth, colourType, types: chunks.map((c) => c.type), data };
}

// [what it shows, options]: every bit depth the writer picks, rotations and scales, images wider than
// deflate's 32 KB reach back (so a row cannot be copied from the one above), very tall ones, and large
// ones whose codes span many blocks.
const cases = [
  ['1-bit Code 128', { symbology: 'code128', text: 'barsmith-0123456789' }],
  ['1-bit EAN-13 with add-on', { symbology: 'ean13', text: '501234567890+12', scale: 1.5 }],
  ['1-bit QR URL', { symbology: 'qrcode', text: 'https://example.com/products/item?id=1234567890', eccLevel: 'L' }],
  ['1-bit Data Matrix, rotated', { symbology: 'datamatrix', text: 'barsmith-0123456789', rotate: 90, scale: 3 }],
  ['1-bit PDF417, bound', { symbology: 'pdf417', text: 'stacked rows', bind: true, box: true, border: 2 }],
  ['1-bit dots', { symbology: 'dotcode', text: 'DotCode 123', dots: true, scale: 4 }],
  ['1-bit MaxiCode hexagons', { symbology: 'maxicode', text: 'MaxiCode hexagons', rotate: 180 }],
  ['1-bit odd scale and width', { symbology: 'code39', text: 'ODD', scale: 0.5 }],
  ['1-bit colours', { symbology: 'aztec', text: 'aztec', foreground: '#336699', background: '#FFEECC', rotate: 270 }],
  ['4-bit Ultracode', { symbology: 'ultracode', text: 'Ultracode colours' }],
  ['4-bit Ultracode, scaled and rotated', { symbology: 'ultracode', text: 'Ultracode', scale: 3.5, rotate: 90 }],
  ['RGBA alpha colours', { symbology: 'datamatrix', text: 'alpha', foreground: '#11223380', background: '#ffffff40' }],
  ['RGBA Ultracode over alpha', { symbology: 'ultracode', text: 'Ultracode over alpha', background: '#ffffff80' }],
  ['RGBA QR, large, rotated', { symbology: 'qrcode', text: 'y'.repeat(1500), scale: 2, rotate: 90,
    foreground: '#11223380' }],
  ['RGBA wider than 8192 pixels', { symbology: 'code128', text: 'x'.repeat(60), scale: 6, height: 5, showText: false,
    foreground: '#11223380' }],
  ['1-bit wide', { symbology: 'code128', text: 'x'.repeat(60), scale: 6, height: 5, showText: false }],
  ['1-bit very tall', { symbology: 'code128', text: 'x'.repeat(60), scale: 2, rotate: 90 }],
  ['1-bit large, many blocks', { symbology: 'qrcode', text: 'z'.repeat(2900), scale: 2 }],
  ['1-bit large dots, many blocks', { symbology: 'dotcode', text: 'y'.repeat(200), scale: 4, dots: true }],
  ['with a resolution', { symbology: 'qrcode', text: 'dpi', dpi: 300 }],
];

test('PNG scanlines inflate to the pixels of toImage', () => {
  const depths = new Set();
  for (const [name, options] of cases) {
    const png = decode(toPNG(options));
    const image = toImage(options);
    assert.strictEqual(png.width, image.width, name);
    assert.strictEqual(png.height, image.height, name);
    assert.ok(png.data.equals(Buffer.from(image.data.buffer, image.data.byteOffset, image.data.length)), name);
    depths.add(`${png.colourType}/${png.depth}`);
  }
  assert.deepStrictEqual([...depths].sort(), ['3/1', '3/4', '6/8']);
});

test('PNG files keep their chunks in order, pHYs when a resolution is asked for', () => {
  assert.deepStrictEqual(decode(toPNG({ symbology: 'code128', text: 'A' })).types, ['IHDR', 'PLTE', 'IDAT', 'IEND']);
  const png = toPNG({ symbology: 'code128', text: 'A', dpi: 254, background: '#ffffff00' });
  assert.deepStrictEqual(decode(png).types, ['IHDR', 'pHYs', 'IDAT', 'IEND']);
  const phys = chunksOf(png).find((c) => c.type === 'pHYs').data;
  assert.deepStrictEqual([phys.readUInt32BE(0), phys.readUInt32BE(4), phys[8]], [10000, 10000, 1]);
});

test('PNG files of barcodes stay small', () => {
  // Most rows repeat the one above; a whole repeat costs a few bits a row.
  const sizes = [
    [{ symbology: 'code128', text: 'barsmith-0123456789' }, 400],
    [{ symbology: 'qrcode', text: 'https://example.com/products/item?id=1234567890', eccLevel: 'L' }, 300],
    [{ symbology: 'qrcode', text: 'https://example.com/products/item?id=1234567890', scale: 20 }, 2000],
  ];
  for (const [options, most] of sizes) {
    const png = toPNG(options);
    assert.ok(png.length <= most, `${JSON.stringify(options)}: ${png.length} bytes`);
  }
});

test('a reader decodes the PNG files', () => {
  const dir = tempDir();
  const files = [
    [{ symbology: 'qrcode', text: 'https://example.com/products/item?id=1234567890' }, 'QRCode'],
    [{ symbology: 'code128', text: 'barsmith-0123456789', scale: 2 }, 'Code128'],
    [{ symbology: 'datamatrix', text: 'alpha rows', foreground: '#11223380', scale: 3 }, 'DataMatrix'],
  ].map(([options, format], i) => {
    const file = path.join(dir, `${i}.png`);
    fs.writeFileSync(file, toPNG(options));
    return [file, format, options.text];
  });
  const found = readAll(files.map(([file]) => file));
  files.forEach(([file, format, text], i) => assert.deepStrictEqual(found[i], [{ format, text }], file));
});
