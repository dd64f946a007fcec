'use strict';
// Compares the documents of two builds byte for byte: toSVG in both styles and toEPS, for every symbology
// with data it accepts, across scales, rotations, dots, boundary bars and boxes, text settings, add-ons,
// composites, Ultracode colours, MaxiCode, colours with alpha and quiet zones. For a change that must not
// change any output:
//   node tools/compare-documents.js OTHER_CHECKOUT      (this checkout beside another, both built)
const path = require('path');

const other = process.argv[2];
if (!other) {
  console.error('usage: node tools/compare-documents.js OTHER_CHECKOUT');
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
const outputs = [
  ['toSVG paths', (m, o) => m.toSVG(o)],
  ['toSVG rects', (m, o) => m.toSVG({ ...o, svgStyle: 'rects' })],
  ['toEPS', (m, o) => m.toEPS(o)],
];

function outcome(m, make, options) {
  try {
    return `document:${make(m, options)}`;
  } catch (err) {
    return `error:${err.message}`;
  }
}

let compared = 0, documents = 0, differing = 0;
const drawn = new Set();
for (let symbology = 1; symbology <= 145; symbology++) {
  const primary = primaries[symbology];
  const data = primary ? ['[21]A12345678'] : [...texts, ...gs1Texts, ...(ownTexts[symbology] || [])];
  for (const text of data) {
    for (const variant of variants) {
      const options = { symbology, text, ...variant };
      if (primary || gs1Texts.includes(text)) options.gs1 = true;
      if (primary) options.primary = primary;
      for (const [name, make] of outputs) {
        const ours = outcome(current, make, options), theirs = outcome(baseline, make, options);
        if (ours.startsWith('error:') && ours.includes('"symbology"')) break; // not a symbology number
        compared++;
        if (ours.startsWith('document:')) documents++, drawn.add(symbology);
        if (ours !== theirs) {
          differing++;
          if (differing <= 10) console.log(`differs: ${name} ${JSON.stringify(options)}`);
        }
      }
    }
  }
}
console.log(`${compared} cases compared (${documents} documents, the rest errors), ${drawn.size} symbologies drawn, ` +
  `${differing} differing`);
process.exitCode = differing ? 1 : 0;
