'use strict';
// Compares what this checkout and another build make, call by call: a speed-up may change how the output is
// made, never the output. Every symbology with data it accepts, across scales, rotations, dots, boundary bars
// and boxes, text settings, add-ons, composites, Ultracode colours, MaxiCode, colours with alpha and quiet
// zones, through toSVG in both styles, toEPS, toImage and toMatrix; then seeded texts of many lengths
// through the matrix and stacked symbologies, whose size and mask follow the data. Errors must match too.
//   node tools/same-output.js OTHER_CHECKOUT      (this checkout beside another, both built)
const path = require('node:path');

const other = process.argv[2];
if (!other) {
  console.error('usage: node tools/same-output.js OTHER_CHECKOUT');
  process.exit(2);
}
const current = require('..');
const baseline = require(path.resolve(other));

const texts = ['1234567', '12345678901', '501234567890', '9780306406157', 'ABC-123', 'Hello World 123', '1234',
  'Gr\u00fc\u00dfe 42', '501234567890+12', '501234567890+12345', '0123456+12', '01234567890+12345',
  'barsmith-0123456789 PDF417 text', 'https://example.com/products/item?id=1234567890', '<&"\'>'];
const gs1Texts = ['[01]09501101530003', '[01]09501101530003[10]ABC123[17]251231'];
// Data that only one symbology takes.
const ownTexts = { 18: ['A1234B'], 38: ['01234565'], 49: ['A'], 73: ['1M8GDM9AXKP042788'], 85: ['01234567094987654321'],
  93: ['FADT'], 96: ['%000393206219912345678101040'], 121: ['1100000000000XY11'], 128: ['25'],
  144: ['Ultracode colours'] };
// Composites: the linear part as the primary message, GS1 data in the 2D part.
const primaries = { 130: '501234567890+12', 131: '[01]09501101530003', 132: '09501101530003',
  133: '09501101530003', 134: '[01]09501101530003', 135: '01234567890', 136: '0123456+12345',
  137: '09501101530003', 138: '09501101530003', 139: '[01]09501101530003' };
const variants = [
  {},
  { scale: 0.37 },
  { scale: 2.5, rotate: 90 },
  { rotate: 180, showText: false },
  { rotate: 270, scale: 0.37, boldText: true },
  { dots: true, scale: 2.5 },
  { dots: true, dotSize: 1.3, rotate: 90 },
  { bind: true, border: 2, whitespace: 3 },
  { box: true, border: 1, scale: 0.37, quietZone: false },
  { bind: true, box: true, border: 3, rotate: 270, quietZone: 4 },
  { quietZone: false, smallText: true },
  { quietZone: 7, foreground: '#11223380', background: '#ffffff40' },
  { background: '#ffeecc00', scale: 1.5, caption: 'cap' },
  { height: 5, scale: 2.5, showText: false, whitespace: 1 },
  { scale: 100, rotate: 90 },
  { scale: 0.01 },
  { scale: 7.77, rotate: 180, bind: true, border: 1 },
  { scale: 0.37, rotate: 90, dots: true, dotSize: 0.5 },
];
const image = (m, o) => {
  const { width, height, data } = m.toImage(o);
  return `${width}x${height}:${Buffer.from(data.buffer, data.byteOffset, data.length).toString('base64')}`;
};
const matrix = (m, o) => JSON.stringify(m.toMatrix(o), (k, v) => (v instanceof Uint8Array ? Buffer.from(v).toString('hex') : v));
const outputs = [
  ['toSVG paths', (m, o) => m.toSVG(o)],
  ['toSVG rects', (m, o) => m.toSVG({ ...o, svgStyle: 'rects' })],
  ['toEPS', (m, o) => m.toEPS(o)],
  // Pixels at the scales a bitmap is made at (a scale of 100 would be gigabytes of them).
  ['toImage', (m, o) => (o.scale > 10 ? 'skipped' : image(m, o))],
  ['toMatrix', matrix],
];

function outcome(m, make, options) {
  try {
    return `made:${make(m, options)}`;
  } catch (err) {
    return `error:${err.message}`;
  }
}

let compared = 0, made = 0, differing = 0;
const drawn = new Set();
function compare(name, make, options) {
  const ours = outcome(current, make, options), theirs = outcome(baseline, make, options);
  compared++;
  if (ours.startsWith('made:')) made++, drawn.add(String(options.symbology));
  if (ours !== theirs) {
    differing++;
    if (differing <= 10) console.log(`differs: ${name} ${JSON.stringify(options)}`);
  }
  return ours;
}

for (let symbology = 1; symbology <= 145; symbology++) {
  const primary = primaries[symbology];
  const data = primary ? ['[21]A12345678'] : [...texts, ...gs1Texts, ...(ownTexts[symbology] || [])];
  for (const text of data) {
    for (const variant of variants) {
      const options = { symbology, text, ...variant };
      if (primary || gs1Texts.includes(text)) options.gs1 = true;
      if (primary) options.primary = primary;
      for (const [name, make] of outputs) {
        // The matrix follows the data and the symbology's options alone.
        if (name === 'toMatrix' && variant !== variants[0]) continue;
        const ours = compare(name, make, options);
        if (ours.startsWith('error:') && ours.includes('"symbology"')) break; // not a symbology number
      }
    }
  }
}

let seed = 12345;
const random = () => ((seed = (seed * 1103515245 + 12345) >>> 0) >>> 8) / (1 << 24);
const alphabet = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789 -./:?=&%$';
for (const symbology of ['qrcode', 'microqr', 'rmqr', 'datamatrix', 'aztec', 'pdf417', 'micropdf417', 'hanxin',
  'dotcode', 'gridmatrix', 'codeone', 'maxicode', 'ultracode', 'code128', 'code16k', 'codablock-f']) {
  for (let n = 1; n <= 120; n++) {
    const digits = random() < 0.3;
    let text = '';
    for (let i = 0; i < n * (1 + (n % 3)); i++) {
      text += digits ? String(Math.floor(random() * 10)) : alphabet[Math.floor(random() * alphabet.length)];
    }
    const options = { symbology, text, scale: [0.5, 1, 2, 1.5][n % 4] };
    for (const [name, make] of outputs) compare(name, make, options);
  }
}

// Han Xin's mode choice over Chinese, four-byte, Latin and digit runs, with and without full multibyte.
const pieces = ['\u6c49', '\u5b57', '\u4fe1', '\u606f', '\u00e9', '12', '3456', 'ABC', 'abc', ' ', '\u{20000}',
  '\u{2A6D6}', '\u0410', '\uff01', '\u3042', '7'];
for (let n = 1; n <= 600; n++) {
  let text = '';
  const length = 1 + Math.floor(random() * (n % 10 === 0 ? 400 : 40));
  for (let i = 0; i < length; i++) text += pieces[Math.floor(random() * pieces.length)];
  const options = { symbology: 'hanxin', text, fullMultibyte: n % 2 === 0 };
  compare('toMatrix', matrix, options);
}

console.log(`${compared} cases compared (${made} made, the rest errors), ${drawn.size} symbology names and numbers drawn, ` +
  `${differing} differing`);
process.exitCode = differing ? 1 : 0;
