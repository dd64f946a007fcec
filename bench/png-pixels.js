'use strict';
// Decodes the PNGs of this checkout and of another build (e.g. a clone of an older commit after its
// npm install) through ImageMagick and compares their pixels over a table of symbologies and options:
// a change to the PNG writer may change the bytes, never the picture.
//   node bench/png-pixels.js OTHER_CHECKOUT
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { execFileSync } = require('node:child_process');

const other = process.argv[2];
if (!other) {
  console.error('usage: node bench/png-pixels.js OTHER_CHECKOUT');
  process.exit(2);
}
const current = require('..');
const baseline = require(path.resolve(other));

const symbols = [['code128', 'barsmith-0123456789'], ['ean13', '501234567890+12'], ['upca', '01234567890'],
  ['upce', '0123456'], ['qrcode', 'https://example.com/products/item?id=1234567890'], ['datamatrix', 'barsmith'],
  ['pdf417', 'stacked rows here'], ['maxicode', 'MaxiCode hexagons'], ['ultracode', 'Ultracode colours'],
  ['aztec', 'aztec'], ['dotcode', 'DotCode 123'], ['hanxin', 'Han Xin'], ['codablock-f', 'Codablock F rows of text'],
  ['code16k', 'code16k'], ['postnet', '12345'], ['rmqr', 'rmqr'], ['code39', 'ABC'], ['itf14', '1234567890123'],
  ['microqr', '123'], ['databar-expanded', '[01]98898765432106', { gs1: true }]];
const variants = [{}, { scale: 0.5 }, { scale: 1.5 }, { scale: 3, rotate: 90 }, { scale: 2.7, rotate: 270 },
  { rotate: 180, foreground: '#336699', background: '#FFEECC' }, { foreground: '#11223380', background: '#ffffff40' },
  { dots: true, scale: 2 }, { bind: true, box: true, border: 2, whitespace: 3 }, { scale: 7 },
  { showText: false, scale: 1.25 }];

const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'barsmith-png-'));
const pixels = (png) => {
  const file = path.join(dir, 'p.png');
  fs.writeFileSync(file, png);
  return execFileSync('convert', [file, '-depth', '8', 'rgba:-'], { maxBuffer: 1 << 28 });
};
const render = (m, options) => {
  try {
    return m.toPNG(options);
  } catch (e) {
    return e.message;
  }
};

let compared = 0, differ = 0, bytesNow = 0, bytesThen = 0;
for (const [symbology, text, extra] of symbols) {
  for (const v of variants) {
    const options = { symbology, text, ...extra, ...v };
    const now = render(current, options), then = render(baseline, options);
    if (typeof now === 'string' || typeof then === 'string') {
      if (now !== then) differ++, console.log(`differs: ${JSON.stringify(options)}: ${now} / ${then}`);
      continue;
    }
    compared++;
    bytesNow += now.length;
    bytesThen += then.length;
    const size = (png) => [png.readUInt32BE(16), png.readUInt32BE(20)].join('x');
    if (size(now) !== size(then) || !pixels(now).equals(pixels(then))) {
      differ++;
      console.log(`differs: ${JSON.stringify(options)}`);
    }
  }
}
fs.rmSync(dir, { recursive: true, force: true });
console.log(`${compared} PNGs decoded and compared, ${differ} differ; ${bytesNow} bytes here, ${bytesThen} there`);
process.exitCode = differ ? 1 : 0;
