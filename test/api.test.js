'use strict';
// The named API: round trips through a reader, PNG pixels against the bitmap, matrices, files of every
// format, errors, warnings and hostile options.
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
// The checkout by default; BARSMITH_UNDER_TEST names an installed package to run the same table against.
const barsmith = require(process.env.BARSMITH_UNDER_TEST || '..');
const { tempDir, run, rgbaOf, writeRgba, svgToPng, epsToPng, identifierOf, readAll } = require('./helpers');

const { toSVG, toEPS, toPNG, toImage, toMatrix, toFile, createStream, BarsmithError } = barsmith;
// BARSMITH_ENGINE=wasm runs these tests on the WebAssembly engine, which has no files or createStream.
const native = barsmith.engine === 'native';
const nativeOnly = native ? false : 'toFile and createStream need the native module';

// [options, reader format, text the reader returns]
const readable = [
  [{ symbology: 'qrcode', text: 'Hello barsmith \u00e9' }, 'QRCode', 'Hello barsmith <U+E9>'],
  [{ symbology: 'datamatrix', text: 'barsmith 0123456789' }, 'DataMatrix', 'barsmith 0123456789'],
  [{ symbology: 'pdf417', text: 'barsmith PDF417' }, 'PDF417', 'barsmith PDF417'],
  [{ symbology: 'aztec', text: 'barsmith aztec' }, 'Aztec', 'barsmith aztec'],
  [{ symbology: 'microqr', text: '12345', eccLevel: 'L' }, 'MicroQRCode', '12345'],
  [{ symbology: 'code128', text: 'Hello 123', whitespace: 10 }, 'Code128', 'Hello 123'],
  [{ symbology: 'ean13', text: '501234567890', whitespace: 10 }, 'EAN-13', '5012345678900'],
  [{ symbology: 'code39', text: 'BARSMITH', whitespace: 10 }, 'Code39', 'BARSMITH'],
  [{ symbology: 58, text: Buffer.from([0x41, 0x00, 0x42]), eccLevel: 4 }, 'QRCode', 'A<NUL>B'],
];

test('every function round-trips through a reader, in every rotation', () => {
  const dir = tempDir();
  const files = [];
  const expected = [];
  for (const [options, format, text] of readable) {
    for (const rotate of [0, 90, 180, 270]) {
      const o = { ...options, rotate, scale: 2 };
      const base = path.join(dir, `${format}-${files.length}-${rotate}`);
      svgToPng(toSVG(o), `${base}-svg.png`);
      epsToPng(toEPS(o), `${base}-eps.png`);
      fs.writeFileSync(`${base}-png.png`, toPNG(o));
      writeRgba(`${base}-image.png`, toImage(o));
      if (native) toFile(o, `${base}-file.gif`);
      for (const kind of ['svg', 'eps', 'png', 'image', ...(native ? ['file'] : [])]) {
        files.push(kind === 'file' ? `${base}-file.gif` : `${base}-${kind}.png`);
        expected.push([format, text, `${format} ${kind} rotate ${rotate}`]);
      }
    }
  }
  const results = readAll(files);
  results.forEach((found, i) => {
    const [format, text, what] = expected[i];
    assert.deepStrictEqual(found, [{ format, text }], what);
  });
});

test('toPNG pixels equal the bitmap exactly', () => {
  const dir = tempDir();
  const cases = [
    { symbology: 'code128', text: 'barsmith' },
    { symbology: 'qrcode', text: 'rotated', rotate: 90, scale: 3 },
    { symbology: 'ean13', text: '501234567890+12', scale: 1.5, foreground: '#336699', background: '#FFEECC' },
    { symbology: 'datamatrix', text: 'alpha', foreground: '#11223380', background: '#ffffff40', rotate: 270 },
    { symbology: 'ultracode', text: 'Ultracode colours' },
    { symbology: 'qrcode', text: 'dots', dots: true, scale: 4 },
    { symbology: 'maxicode', text: 'MaxiCode hexagons', rotate: 180 },
    { symbology: 'pdf417', text: 'bound', bind: true, box: true, border: 2, whitespace: 3 },
    { symbology: 'code39', text: 'ODD', scale: 0.5 },
    { symbology: 'microqr', text: '1', scale: 1.5 },
    { symbology: 'ultracode', text: 'Ultracode over alpha', background: '#ffffff80' },
    { symbology: 'upca', text: '01234567890', showText: false, rotate: 90, scale: 2.5 },
    { symbology: 'qrcode', text: 'large rows '.repeat(30), scale: 4 },
  ];
  cases.forEach((options, i) => {
    const file = path.join(dir, `${i}.png`);
    fs.writeFileSync(file, toPNG(options));
    const image = toImage(options);
    const read = rgbaOf(file);
    assert.strictEqual(read.width, image.width, JSON.stringify(options));
    assert.strictEqual(read.height, image.height, JSON.stringify(options));
    assert.ok(read.data.equals(Buffer.from(image.data.buffer, image.data.byteOffset, image.data.length)),
      JSON.stringify(options));
    const header = run('identify', ['-verbose', file]).toString();
    const alpha = [options.foreground, options.background].some((c) => c && c.length === 9);
    assert.match(header, alpha ? /Type: .*Alpha|png:IHDR.color_type: 6/ : /png:IHDR.color_type: 3/,
      JSON.stringify(options));
  });
  // toImage without a quiet zone is the library's own bitmap (as createStream returns it) with alpha added.
  if (!native) return;
  const r = createStream('barsmith', 20, 0, 0, 0, 0, 'ffeecc', '336699', 'out.bmp', 1.5, -1, -1, -1, 1, '', 1, 0, '', 90,
    0.8);
  const image = toImage({ symbology: 'code128', text: 'barsmith', scale: 1.5, foreground: '#336699',
    background: '#ffeecc', rotate: 90, quietZone: false });
  assert.strictEqual(image.width, r.width);
  const rgb = [];
  for (let i = 0; i < image.data.length; i += 4) rgb.push(image.data[i], image.data[i + 1], image.data[i + 2]);
  assert.deepStrictEqual(rgb, r.bitmap);
  assert.ok(image.data instanceof Uint8Array);
});

test('PNG palettes take the smallest bit depth that holds the colours', () => {
  const depth = (buf) => [buf[24], buf[25]]; // IHDR bit depth, colour type
  assert.deepStrictEqual(depth(toPNG({ symbology: 'code128', text: 'A' })), [1, 3]);
  assert.deepStrictEqual(depth(toPNG({ symbology: 'ultracode', text: 'A' })), [4, 3]);
  assert.deepStrictEqual(depth(toPNG({ symbology: 'code128', text: 'A', background: '#ffffff00' })), [8, 6]);
});

test('results kept together stay intact, made at once or in turn, sync or async', async () => {
  // Small results share memory the way Node.js's small Buffers do: one must never overwrite another.
  const options = Array.from({ length: 300 }, (_, i) => ({ symbology: i % 2 ? 'qrcode' : 'code128', text: `item ${i}` }));
  const kept = options.map((o) => [toPNG(o), toMatrix(o).rows, toImage(o).data]);
  const keptAsync = native ? await Promise.all(options.map((o) => barsmith.toPNGAsync(o))) : kept.map((k) => k[0]);
  options.forEach((o, i) => {
    assert.ok(kept[i][0].equals(toPNG(o)), `toPNG ${o.text}`);
    assert.ok(keptAsync[i].equals(kept[i][0]), `toPNGAsync ${o.text}`);
    assert.deepStrictEqual(kept[i][1], toMatrix(o).rows, `toMatrix ${o.text}`);
    assert.deepStrictEqual(kept[i][2], toImage(o).data, `toImage ${o.text}`);
  });
});

test('toMatrix gives the modules the renderer paints', () => {
  for (const options of [{ symbology: 'qrcode', text: 'matrix' }, { symbology: 'datamatrix', text: 'rows' },
    { symbology: 'aztec', text: 'aztec' }]) {
    const m = toMatrix(options);
    const image = toImage({ ...options, scale: 0.5, quietZone: false }); // one pixel per module
    assert.strictEqual(m.rows.length, image.height);
    assert.strictEqual(m.width, image.width);
    m.rows.forEach((row, y) => {
      assert.strictEqual(row.length, m.width);
      row.forEach((v, x) => assert.strictEqual(v, image.data[(y * image.width + x) * 4] === 0 ? 1 : 0));
    });
  }
  const linear = toMatrix({ symbology: 'code128', text: 'AB', height: 30 });
  assert.deepStrictEqual(linear.rowHeights, [30]);
  assert.strictEqual(linear.text, 'AB');
  assert.strictEqual(linear.height, 30);
  // Ultracode modules are colour numbers.
  const ultra = toMatrix({ symbology: 'ultracode', text: 'colours' });
  const values = new Set(ultra.rows.flatMap((row) => [...row]));
  assert.ok([...values].every((v) => v >= 1 && v <= 8) && values.size > 2, [...values].join());
});

test('toFile writes every format the library knows, chosen by extension', { skip: nativeOnly }, () => {
  const dir = tempDir();
  const options = { symbology: 'qrcode', text: 'toFile', scale: 2 };
  const image = toImage(options);
  for (const ext of ['png', 'bmp', 'pcx', 'gif', 'tif', 'tiff', 'TIF']) {
    const file = path.join(dir, `out.${ext}`);
    assert.deepStrictEqual(toFile(options, file), { path: file, format: ext.toLowerCase().slice(0, 3) });
    const read = rgbaOf(file);
    assert.strictEqual(`${read.width}x${read.height}`, `${image.width}x${image.height}`, ext);
    assert.ok(read.data.equals(Buffer.from(image.data)), ext);
  }
  toFile(options, path.join(dir, 'out.svg'));
  assert.strictEqual(fs.readFileSync(path.join(dir, 'out.svg'), 'utf8'), toSVG(options));
  toFile(options, path.join(dir, 'out.eps'));
  assert.strictEqual(fs.readFileSync(path.join(dir, 'out.eps'), 'utf8'), toEPS(options));
  toFile(options, path.join(dir, 'out.emf'));
  const emf = fs.readFileSync(path.join(dir, 'out.emf'));
  assert.strictEqual(emf.readUInt32LE(0), 1); // EMR_HEADER
  assert.strictEqual(emf.toString('latin1', 40, 44), ' EMF');
  // The TXT dump: each row as hexadecimal digits of four modules.
  toFile(options, path.join(dir, 'out.txt'));
  const m = toMatrix(options);
  const dump = m.rows.map((row) => {
    let digits = '';
    for (let c = 0; c < row.length; c += 4) {
      let v = 0;
      for (let k = 0; k < 4; k++) v = (v << 1) | (row[c + k] || 0);
      digits += v.toString(16).toUpperCase();
    }
    return digits.replace(/(..)(?=.)/g, '$1 ');
  }).join('\n');
  assert.strictEqual(fs.readFileSync(path.join(dir, 'out.txt'), 'utf8'), `${dump}\n`);
  // A path longer than the library's file name field is written all the same.
  const deep = path.join(dir, 'd'.repeat(200), 'e'.repeat(200));
  fs.mkdirSync(deep, { recursive: true });
  toFile(options, path.join(deep, 'long.bmp'));
  assert.strictEqual(rgbaOf(path.join(deep, 'long.bmp')).width, image.width);
  // Unknown extensions and unwritable places.
  assert.throws(() => toFile(options, path.join(dir, 'out.jpg')), (e) => e instanceof TypeError && /\.jpg.*\.svg/.test(e.message));
  assert.throws(() => toFile(options, path.join(dir, 'missing', 'out.gif')),
    (e) => e instanceof BarsmithError && e.code === 10);
});

test('errors throw BarsmithError with the library code and message', () => {
  const cases = [
    [{ symbology: 'qrcode', text: '' }, 6, 'Error 205: No input data'],
    [{ symbology: 'qrcode', text: 'x'.repeat(100), version: 1 }, 5, /^Error 569: /],
    [{ symbology: 'ean13', text: 'ABC' }, 6, /^Error \d+: /],
    [{ symbology: 'code128', text: 'x', eci: 3 }, 8, 'Error 217: Symbology does not support ECI switching'],
    [{ symbology: 'datamatrix', text: 'x', eci: 1 }, 8, 'Error 218: Invalid ECI mode'],
    [{ symbology: 'code128', text: 'x', dots: true }, 8, /^Error 2\d\d: Selected symbology cannot be rendered as dots/],
    [{ symbology: 'code128', text: 'x', gs1: true }, 8, 'Error 220: Selected symbology does not support GS1 mode'],
    [{ symbology: 'code128', text: 'x'.repeat(20000) }, 5, 'Error 243: Input data too long'],
    [{ symbology: 'code128', text: Buffer.alloc(50000, 0x41) }, 5, 'Error 243: Input data too long'],
    [{ symbology: 'code128', text: '\u00e9'.repeat(17400) }, 5, 'Error 243: Input data too long'],
    [{ symbology: 'code128', text: 'A\\q', escapes: true }, 6, 'Error 234: Unrecognised escape character in input data'],
  ];
  for (const fn of [toSVG, toEPS, toPNG, toImage, toMatrix]) {
    for (const [options, code, message] of cases) {
      if (fn === toMatrix && options.dots) continue; // a matrix is not drawn
      assert.throws(() => fn(options), (e) => {
        assert.ok(e instanceof BarsmithError && e instanceof Error, `${fn.name} ${e}`);
        assert.strictEqual(e.name, 'BarsmithError');
        assert.strictEqual(e.code, code, `${fn.name} ${JSON.stringify(options).slice(0, 80)}: ${e.message}`);
        if (typeof message === 'string') assert.strictEqual(e.message, message);
        else assert.match(e.message, message);
        return true;
      });
    }
  }
});

test('warnings keep the output and come with it', () => {
  const options = { symbology: 'datamatrix', text: '\u0416' }; // needs an ECI of its own
  const warning = { code: 3, message: 'Warning 222: Encoded data includes ECI' };
  assert.deepStrictEqual(toImage(options).warning, warning);
  assert.deepStrictEqual(toPNG(options).warning, warning);
  assert.deepStrictEqual(toMatrix(options).warning, warning);
  assert.strictEqual(toImage({ symbology: 'datamatrix', text: 'A' }).warning, undefined);
  const seen = [];
  const svg = toSVG({ ...options, onWarning: (w) => seen.push(w) });
  assert.match(svg, /<svg/);
  assert.deepStrictEqual(seen, [warning]);
  if (!native) return;
  const file = path.join(tempDir(), 'w.gif');
  assert.deepStrictEqual(toFile(options, file).warning, warning);
  // createStream drops the output on the same warning.
  assert.strictEqual(createStream('\u0416', 71, 0, 0, 0, 8, 'ffffff', '000000', 'out.svg', 1, -1, -1, -1, 1, '', 1, 0,
    '', 0, 0.8).encodedData, undefined);
});

test('text: strings are UTF-8, bytes are taken as they are, gs1 and escapes', () => {
  const decode = (options) => {
    const file = path.join(tempDir(), 'd.png');
    fs.writeFileSync(file, toPNG({ scale: 3, ...options }));
    return readAll([file])[0].map((r) => r.text);
  };
  assert.deepStrictEqual(decode({ symbology: 'qrcode', text: Buffer.from([0xc3, 0xa9]) }), ['<U+E9>']);
  assert.deepStrictEqual(decode({ symbology: 'qrcode', text: new Uint8Array([0xe9]) }), ['<U+E9>']);
  const gs1 = path.join(tempDir(), 'gs1.png');
  fs.writeFileSync(gs1, toPNG({ symbology: 'datamatrix', text: '[01]09501101530003[17]250101', gs1: true, scale: 3 }));
  assert.deepStrictEqual(readAll([gs1])[0].map((r) => r.text), ['010950110153000317250101']);
  assert.strictEqual(identifierOf(gs1.replace(/\.png$/, '.padded.png')), ']d2');
  assert.deepStrictEqual(decode({ symbology: 'qrcode', text: 'A\\x42\\tC', escapes: true }), ['AB<HT>C']);
});

test('named options reach the right setting', () => {
  const qr = (o) => toMatrix({ symbology: 'qrcode', text: 'options', ...o });
  assert.strictEqual(qr({ version: 10 }).width, 57);
  assert.strictEqual(qr({ version: 10, eccLevel: 'H' }).width, 57);
  assert.notDeepStrictEqual(qr({ mask: 2 }).rows, qr({ mask: 5 }).rows);
  assert.deepStrictEqual(qr({ mask: 2, fullMultibyte: true }).rows, qr({ mask: 2 }).rows);
  assert.deepStrictEqual(qr({ eccLevel: 'Q' }).rows, qr({ eccLevel: 3 }).rows);
  assert.strictEqual(toMatrix({ symbology: 'datamatrix', text: 'Hello World', shape: 'square' }).width, 16);
  assert.strictEqual(toMatrix({ symbology: 'datamatrix', text: 'A', version: 5 }).width, 18);
  assert.strictEqual(toMatrix({ symbology: 'pdf417', text: 'columns', columns: 5 }).width, 17 * 9 + 1);
  assert.strictEqual(toMatrix({ symbology: 'code39', text: 'ABC', checkDigit: true }).text, '*ABCX*');
  assert.strictEqual(toMatrix({ symbology: 'code11', text: '123-45', checkDigits: 1 }).text, '123-455');
  assert.strictEqual(toMatrix({ symbology: 'msi-plessey', text: '1234', checkDigit: 'mod10' }).text, '12344');
  assert.strictEqual(toMatrix({ symbology: 'channel', text: '26', channels: 4 }).text, '026');
  // Common options: an EAN by its alias, a caption, no text, colours and a box.
  assert.strictEqual(toMatrix({ symbology: 'ean', text: '5012345' }).text, '50123452');
  assert.match(toSVG({ symbology: 'qrcode', text: 'x', caption: 'Caption' }), />\s*Caption\s*</);
  assert.doesNotMatch(toSVG({ symbology: 'code128', text: 'NOTEXT', showText: false }), /NOTEXT/);
  assert.match(toSVG({ symbology: 'code128', text: 'x', foreground: '#123456' }), /fill="#123456"/);
  const plain = toImage({ symbology: 'code128', text: 'x' });
  const boxed = toImage({ symbology: 'code128', text: 'x', box: true, border: 2, whitespace: 4 });
  assert.strictEqual(boxed.width, plain.width + 2 * 2 * (2 + 4));
});

test('symbologies lists every number with its name, display name and capabilities', () => {
  const list = barsmith.symbologies();
  assert.strictEqual(list.length, 95);
  assert.strictEqual(new Set(list.map((s) => s.name)).size, 95);
  for (const s of list) {
    assert.match(s.name, /^[a-z0-9-]+$/);
    assert.strictEqual(toMatrix.length, 1);
  }
  const qr = list.find((s) => s.name === 'qrcode');
  assert.strictEqual(qr.id, 58);
  assert.strictEqual(qr.display, 'QR Code');
  assert.deepStrictEqual(qr.options, ['eccLevel', 'version', 'mask', 'fullMultibyte']);
  assert.strictEqual(qr.capabilities.eci, true);
  assert.strictEqual(qr.capabilities.humanReadableText, false);
  assert.strictEqual(list.find((s) => s.id === 20).capabilities.readerInit, true);
  // Names and numbers give the same symbol.
  for (const s of list.slice(0, 20)) {
    try {
      assert.strictEqual(toSVG({ symbology: s.name, text: '1234567' }), toSVG({ symbology: s.id, text: '1234567' }));
    } catch (e) {
      if (!(e instanceof BarsmithError)) throw e;
    }
  }
});

test('hostile options give a TypeError or a BarsmithError, never a crash', () => {
  const base = { symbology: 'qrcode', text: 'x' };
  const typeErrors = [
    [null, /options must be an object/],
    ['qrcode', /options must be an object/],
    [[1, 2], /options must be an object/],
    [{ text: 'x' }, /"symbology" is required/],
    [{ symbology: 'qr-code', text: 'x' }, /"symbology".*qrcode/],
    [{ symbology: 39, text: 'x' }, /"symbology"/],
    [{ symbology: NaN, text: 'x' }, /"symbology"/],
    [{ symbology: {}, text: 'x' }, /"symbology"/],
    [{ symbology: 'qrcode' }, /"text" is required/],
    [{ symbology: 'qrcode', text: 42 }, /"text" must be a string or a Uint8Array/],
    [{ symbology: 'qrcode', text: ['x'] }, /"text"/],
    [{ ...base, eccLevl: 1 }, /unknown option "eccLevl" for qrcode; valid options: .*eccLevel/],
    [{ ...base, columns: 3 }, /unknown option "columns" for qrcode/],
    [JSON.parse('{"symbology":"qrcode","text":"x","__proto__":{"eccLevel":4}}'), /unknown option "__proto__"/],
    [{ ...base, constructor: 1 }, /unknown option "constructor"/],
    [{ ...base, toString: 'x' }, /unknown option "toString"/],
    [{ ...base, eccLevel: 'X' }, /"eccLevel" of qrcode must be one of 1, 2, 3, 4, "L", "M", "Q", "H", got "X"/],
    [{ ...base, eccLevel: 5 }, /"eccLevel"/],
    [{ ...base, eccLevel: '1' }, /"eccLevel"/],
    [{ ...base, version: 41 }, /"version" must be an integer from 1 to 40/],
    [{ ...base, version: 1.5 }, /"version"/],
    [{ ...base, version: '3' }, /"version"/],
    [{ ...base, mask: -1 }, /"mask"/],
    [{ ...base, fullMultibyte: 1 }, /"fullMultibyte" must be true or false/],
    [{ ...base, scale: NaN }, /"scale" must be a number/],
    [{ ...base, scale: Infinity }, /"scale"/],
    [{ ...base, scale: 1e308 }, /"scale"/],
    [{ ...base, scale: 0 }, /"scale"/],
    [{ ...base, scale: '2' }, /"scale"/],
    [{ ...base, height: 2 ** 31 }, /"height"/],
    [{ ...base, height: -1 }, /"height"/],
    [{ ...base, whitespace: 1e9 }, /"whitespace"/],
    [{ ...base, border: Number.MAX_SAFE_INTEGER + 2 }, /"border"/],
    [{ ...base, eci: -3 }, /"eci"/],
    [{ ...base, eci: 2 ** 53 }, /"eci"/],
    [{ ...base, dotSize: 50 }, /"dotSize"/],
    [{ ...base, rotate: 45 }, /"rotate" must be one of 0, 90, 180, 270/],
    [{ ...base, rotate: '90' }, /"rotate"/],
    [{ ...base, foreground: 'red' }, /"foreground" must be a colour/],
    [{ ...base, background: '#12345' }, /"background"/],
    [{ ...base, background: 0xffffff }, /"background"/],
    [{ ...base, caption: 'x'.repeat(128) }, /"caption" must be at most 127 bytes/],
    [{ ...base, primary: 'a\u0000b' }, /"primary"/],
    [{ ...base, box: 'yes' }, /"box" must be true or false/],
    [{ ...base, showText: 0 }, /"showText"/],
    [{ ...base, onWarning: 'log' }, /"onWarning" must be a function/],
    [{ ...base, text: Symbol('x') }, /"text"/],
    [{ symbology: 'code11', text: '1', checkDigits: 3 }, /"checkDigits" of code11 must be one of 0, 1, 2, got 3/],
  ];
  for (const fn of [toSVG, toPNG, toImage, toMatrix]) {
    for (const [options, message] of typeErrors) {
      assert.throws(() => fn(options), (e) => e instanceof TypeError && message.test(e.message),
        `${fn.name} ${String(message)}`);
    }
  }
  // Inherited properties are never read as options.
  Object.prototype.eccLevel = 99; // eslint-disable-line no-extend-native
  Object.prototype.symbology = 'code128'; // eslint-disable-line no-extend-native
  try {
    assert.strictEqual(toSVG({ symbology: 'qrcode', text: 'x' }), toSVG(base));
    assert.throws(() => toSVG({ text: 'x' }), /"symbology" is required/);
  } finally {
    delete Object.prototype.eccLevel;
    delete Object.prototype.symbology;
  }
  // Values the checks let through but the library refuses.
  assert.throws(() => toSVG({ ...base, eci: 2 }), (e) => e instanceof BarsmithError && e.code === 8);
  assert.throws(() => toSVG({ symbology: 'maxicode', text: 'x', mode: 2 }), BarsmithError);
  assert.throws(() => toImage({ symbology: 'qrcode', text: 'x', version: 40, scale: 100, whitespace: 1000 }),
    (e) => e instanceof BarsmithError && e.code === 9);
  // undefined means "not given".
  assert.strictEqual(toSVG({ ...base, eccLevel: undefined, scale: undefined }), toSVG(base));
});
