'use strict';
// Draws docs/symbols.png for the README: a few symbols made by barsmith, side by side on one canvas
// (ImageMagick's montage lays the PNG files out). Usage: node tools/readme-picture.js
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { execFileSync } = require('node:child_process');
const { toPNG } = require('..');

const symbols = [
  { symbology: 'qrcode', text: 'https://example.com/barsmith', scale: 4, eccLevel: 'M' },
  { symbology: 'datamatrix', text: 'barsmith Data Matrix', scale: 6 },
  { symbology: 'aztec', text: 'barsmith Aztec Code', scale: 5 },
  { symbology: 'code128', text: 'BARSMITH-128', scale: 2, height: 40 },
  { symbology: 'ean13', text: '501234567890', scale: 2 },
  { symbology: 'pdf417', text: 'barsmith PDF417', scale: 2, columns: 3, height: 30 },
  { symbology: 'ultracode', text: 'barsmith', scale: 5 },
  { symbology: 'maxicode', text: 'barsmith MaxiCode', scale: 1 },
];

const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'barsmith-picture-'));
const files = symbols.map((options, i) => {
  const file = path.join(dir, `${i}.png`);
  fs.writeFileSync(file, toPNG(options));
  return file;
});
const out = path.join(__dirname, '..', 'docs', 'symbols.png');
execFileSync('montage', [...files, '-tile', '4x2', '-geometry', '+20+20', '-background', 'white', '-strip', out]);
fs.rmSync(dir, { recursive: true, force: true });
console.log(`wrote ${out}`);
