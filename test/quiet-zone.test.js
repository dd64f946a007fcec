'use strict';
// Quiet zones: by default every symbol carries its symbology's standard zone on all four sides, so that a
// reader finds it in the PNG, and in the SVG drawn by rsvg-convert, with no border added; a number gives
// that many modules, false none, and createStream keeps the library's own layout.
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const { toPNG, toSVG, toImage, toFile, createStream } = require('..');
const { SAMPLES } = require('../src/binding/catalog');
const { table } = require('../src/binding/symbologies');
const { ZONES } = require('../src/binding/quiet-zone');
const { tempDir, readAll, svgToPng, rgbaOf } = require('./helpers');

const sample = (name) => {
  const s = SAMPLES[name] || 'Hello';
  return typeof s === 'string' ? { text: s } : s;
};

// What ZXingReader 1.4 reports for each symbology it knows (the stacked DataBar variants crash it).
const READ_AS = {
  interleaved2of5: 'ITF', code39: 'Code39', 'code39-extended': 'Code39', ean13: 'EAN-13', 'ean13-check': 'EAN-13',
  'gs1-128': 'Code128', codabar: 'Codabar', code128: 'Code128', leitcode: 'ITF', identcode: 'ITF', code93: 'Code93',
  databar: 'DataBar', 'databar-expanded': 'DataBarExpanded', upca: 'UPC-A', 'upca-check': 'UPC-A', upce: 'UPC-E',
  'upce-check': 'UPC-E', logmars: 'Code39', pzn: 'Code39', pdf417: 'PDF417', 'pdf417-compact': 'PDF417',
  maxicode: 'MaxiCode', qrcode: 'QRCode', code128b: 'Code128', isbn: 'EAN-13', datamatrix: 'DataMatrix',
  ean14: 'Code128', vin: 'Code39', 'codablock-f': 'Code128', nve18: 'Code128', itf14: 'ITF', aztec: 'Aztec',
  dpd: 'Code128', microqr: 'MicroQRCode', 'hibc-code128': 'Code128', 'hibc-code39': 'Code39',
  'hibc-datamatrix': 'DataMatrix', 'hibc-qrcode': 'QRCode', 'hibc-pdf417': 'PDF417', 'hibc-codablock-f': 'Code128',
  'hibc-aztec': 'Aztec', code32: 'Code39', 'ean13-cc': 'EAN-13', 'gs1-128-cc': 'Code128', 'databar-cc': 'DataBar',
  'upca-cc': 'UPC-A', 'upce-cc': 'UPC-E', 'databar-stacked-cc': 'DataBar', upnqr: 'QRCode',
};

test('every symbology has one standard quiet zone', () => {
  assert.deepStrictEqual(table.map(([id]) => id).filter((id) => !ZONES.has(id)), []);
  assert.deepStrictEqual([...ZONES.keys()].filter((id) => !table.some(([n]) => n === id)), []);
  const zone = (name) => ZONES.get(table.find(([, n]) => n === name)[0])[0];
  assert.deepStrictEqual(['qrcode', 'microqr', 'rmqr', 'datamatrix', 'maxicode', 'pdf417', 'hanxin', 'code128']
    .map(zone), [4, 2, 2, 1, 1, 2, 3, 10]);
});

test('the default PNG and SVG of every symbology a reader knows are read with no border added', () => {
  const dir = tempDir();
  const files = [], expected = [];
  for (const [id, name] of table) {
    if (!READ_AS[name]) continue;
    const options = { symbology: id, ...sample(name) };
    const png = path.join(dir, `${name}.png`), svg = path.join(dir, `${name}.svg.png`);
    fs.writeFileSync(png, toPNG(options));
    svgToPng(toSVG(options), svg);
    files.push(png, svg);
    expected.push([name, READ_AS[name]], [`${name} (SVG)`, READ_AS[name]]);
  }
  const found = readAll(files, { border: 0 });
  assert.deepStrictEqual(found.map((f, i) => [expected[i][0], f.length ? f[0].format : 'nothing']), expected);
  // Without its quiet zone Data Matrix is not found: the zone is what makes it readable.
  const bare = path.join(dir, 'bare.png');
  fs.writeFileSync(bare, toPNG({ symbology: 'datamatrix', text: 'Data Matrix', quietZone: false }));
  assert.deepStrictEqual(readAll([bare], { border: 0 })[0], []);
});

// The light rows and columns around the dark pixels of an RGBA image: [left, right, top, bottom].
function margins({ width, height, data }) {
  let left = width, right = width, top = height, bottom = height;
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) {
      if (data[(y * width + x) * 4] >= 128) continue;
      left = Math.min(left, x);
      right = Math.min(right, width - 1 - x);
      top = Math.min(top, y);
      bottom = Math.min(bottom, height - 1 - y);
    }
  }
  return [left, right, top, bottom];
}

test('the margin added equals the table on all four sides, in the PNG and the SVG of every symbology', () => {
  for (const [id, name] of table) {
    const options = { symbology: id, ...sample(name) };
    const [zone, builtIn] = ZONES.get(id);
    // Pixels of a module at scale 1: 2, and a MaxiCode hexagon column is 10 wide (its whitespace unit is 2).
    const unit = id === 57 ? 10 : 2;
    const x = builtIn ? 0 : zone * unit, y = zone * unit;
    const withZone = toImage(options), without = toImage({ ...options, quietZone: false });
    const a = margins(withZone), b = margins(without);
    assert.deepStrictEqual(a.map((m, i) => m - b[i]), [x, x, y, y], name);
    assert.deepStrictEqual([withZone.width - without.width, withZone.height - without.height], [2 * x, 2 * y], name);
    // The SVG's size grows the same (a MaxiCode module, 1.23 units, takes 2 whole units of whitespace).
    const size = (svg) => /<svg[^>]* width="([\d.]+)" height="([\d.]+)"/.exec(svg).slice(1).map(Number);
    const [w1, h1] = size(toSVG(options)), [w0, h0] = size(toSVG({ ...options, quietZone: false }));
    const vunit = id === 57 ? 4 : 2;
    assert.deepStrictEqual([w1 - w0, h1 - h0].map((v) => Math.round(v * 100) / 100),
      [builtIn ? 0 : 2 * zone * vunit, 2 * zone * vunit], `${name} (SVG)`);
  }
});

test('a number of modules on every side, false for none, whitespace on top; rotated with the symbol', () => {
  const qr = { symbology: 'qrcode', text: 'Hello' }; // 21 modules
  const size = (o) => { const i = toImage(o); return [i.width, i.height]; };
  assert.deepStrictEqual(size(qr), [58, 58]);
  assert.deepStrictEqual(size({ ...qr, quietZone: 10 }), [82, 82]);
  assert.deepStrictEqual(size({ ...qr, quietZone: false }), [42, 42]);
  assert.deepStrictEqual(size({ ...qr, quietZone: 0 }), [42, 42]);
  assert.deepStrictEqual(size({ ...qr, whitespace: 3 }), [70, 58]);
  assert.deepStrictEqual(size({ ...qr, quietZone: 1, rotate: 90, whitespace: 2 }), [46, 54]);
  // Code 128 with its 10 modules: 20 pixels of the 176-pixel image on every side at scale 1.
  const c = toImage({ symbology: 'code128', text: 'ABC', rotate: 270, showText: false });
  assert.deepStrictEqual(margins(c), [20, 20, 20, 20]);
  for (const bad of ['4', -1, 1.5, 1001, null]) {
    assert.throws(() => toSVG({ ...qr, quietZone: bad }),
      /option "quietZone" must be true, false or a number of modules from 0 to 1000/);
  }
  // createStream draws what the library's settings say: no quiet zone of its own.
  const r = createStream('Hello', 58, 0, 0, 0, 0, 'ffffff', '000000', 'out.bmp', 1, -1, -1, -1, 1, '', 0, 0, '', 0, 0.8);
  assert.deepStrictEqual([r.width, r.height], [42, 42]);
  // Library-written files take it too.
  const file = path.join(tempDir(), 'qr.gif');
  toFile(qr, file);
  assert.deepStrictEqual([rgbaOf(file).width, rgbaOf(file).height], [58, 58]);
});

test('dpi: the PNG pHYs chunk and the TIFF and BMP resolution; moduleSize: an SVG in millimetres', () => {
  const dir = tempDir();
  const qr = { symbology: 'qrcode', text: 'print' };
  const png = toPNG({ ...qr, dpi: 300 });
  const at = png.indexOf('pHYs');
  assert.ok(at > 0 && at < png.indexOf('IDAT'));
  assert.deepStrictEqual([png.readUInt32BE(at + 4), png.readUInt32BE(at + 8), png[at + 12]], [11811, 11811, 1]);
  assert.strictEqual(toPNG(qr).indexOf('pHYs'), -1);
  const identify = (file) => require('./helpers').run('identify', ['-format', '%x %y %U', file]).toString()
    .replace(/\d+\.\d+/g, (n) => String(Math.round(n * 100) / 100));
  fs.writeFileSync(path.join(dir, 'q.png'), png);
  assert.strictEqual(identify(path.join(dir, 'q.png')), '118.11 118.11 PixelsPerCentimeter');
  toFile({ ...qr, dpi: 600 }, path.join(dir, 'q.tif'));
  assert.strictEqual(identify(path.join(dir, 'q.tif')), '600 600 PixelsPerInch');
  toFile({ ...qr, dpi: 203.5 }, path.join(dir, 'q.tiff'));
  assert.strictEqual(identify(path.join(dir, 'q.tiff')), '203.5 203.5 PixelsPerInch');
  toFile({ ...qr, dpi: 254 }, path.join(dir, 'q.bmp'));
  assert.strictEqual(identify(path.join(dir, 'q.bmp')), '100 100 PixelsPerCentimeter');
  toFile(qr, path.join(dir, 'plain.tif'));
  assert.strictEqual(identify(path.join(dir, 'plain.tif')), '72 72 PixelsPerInch');
  // 21 + 2 × 4 modules of 0.5 mm: 14.5 mm, over the drawing's own 58 units; rsvg-convert at 254 dpi gives
  // 10 pixels a millimetre.
  const svg = toSVG({ ...qr, moduleSize: 0.5, scale: 3 });
  assert.match(svg, /<svg[^>]* width="14.5mm" height="14.5mm" viewBox="0 0 174 174"/);
  const out = path.join(dir, 'mm.png');
  require('./helpers').run('rsvg-convert', ['-d', '254', '-p', '254', '-o', out], { input: svg });
  assert.deepStrictEqual([rgbaOf(out).width, rgbaOf(out).height], [145, 145]);
  assert.deepStrictEqual(readAll([out], { border: 0 })[0].map((f) => f.text), ['print']);
  assert.throws(() => toSVG({ ...qr, moduleSize: 0 }), /option "moduleSize" must be a number/);
  assert.throws(() => toPNG({ ...qr, dpi: 'high' }), /option "dpi" must be a number/);
});

test('over HTTP: the standard zone by default, quietZone=false or a number, and an SVG in millimetres', async () => {
  const http = require('node:http');
  const { createHandler } = require('../http');
  const server = http.createServer(createHandler({ maxPixels: 40000 }));
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const base = `http://127.0.0.1:${server.address().port}/`;
  try {
    const dir = tempDir();
    const get = async (query) => {
      const res = await fetch(`${base}?${new URLSearchParams(query)}`);
      return { status: res.status, body: Buffer.from(await res.arrayBuffer()) };
    };
    const dm = { symbology: 'datamatrix', text: 'Data Matrix', format: 'png' };
    const sizes = [];
    for (const quietZone of [undefined, 'false', '3', 'true']) {
      const r = await get(quietZone === undefined ? dm : { ...dm, quietZone });
      assert.strictEqual(r.status, 200, r.body.toString());
      const file = path.join(dir, `${quietZone}.png`);
      fs.writeFileSync(file, r.body);
      const { width, height } = rgbaOf(file);
      sizes.push([width, height]);
    }
    // Data Matrix "Data Matrix" is 32 by 8 modules of 2 pixels, with 1 module of zone a side, none or 3.
    assert.deepStrictEqual(sizes, [[68, 20], [64, 16], [76, 28], [68, 20]]);
    assert.deepStrictEqual(readAll([path.join(dir, 'undefined.png')], { border: 0 })[0].map((f) => f.text),
      ['Data Matrix']);
    const bad = await get({ ...dm, quietZone: 'wide' });
    assert.strictEqual(bad.status, 400);
    assert.match(JSON.parse(bad.body).error, /"quietZone" must be true or false/);
    // The pixel limit reads an SVG in millimetres by its drawing units.
    const svg = await get({ symbology: 'qrcode', text: 'Hello', moduleSize: '0.33', format: 'svg' });
    assert.strictEqual(svg.status, 200, svg.body.toString());
    assert.match(svg.body.toString(), /<svg[^>]* width="9.57mm" height="9.57mm" viewBox="0 0 58 58"/);
    const big = await get({ symbology: 'qrcode', text: 'Hello', moduleSize: '0.33', scale: '4', format: 'svg' });
    assert.strictEqual(big.status, 400);
    assert.match(JSON.parse(big.body).error, /the image would be 53824 pixels/);
  } finally {
    server.close();
  }
});
