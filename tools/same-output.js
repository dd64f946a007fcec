'use strict';
// Compares what this checkout and another build make, call by call, over every symbology's example with
// options that change the drawing: pixels (toImage), SVG in both styles, EPS and the module matrix must be
// identical; a speed-up may change how the output is made, never the output.
//   node tools/same-output.js OTHER_CHECKOUT
const path = require('node:path');
const assert = require('node:assert');
const { catalog } = require('../src/binding/catalog');

const other = process.argv[2];
if (!other) {
  console.error('usage: node tools/same-output.js OTHER_CHECKOUT');
  process.exit(2);
}
const current = require('..');
const baseline = require(path.resolve(other));

const variants = [{}, { scale: 0.5 }, { scale: 1.5 }, { scale: 2, rotate: 90 }, { scale: 2.7, rotate: 270 },
  { scale: 0.37 }, { scale: 1.25, showText: false }, { quietZone: false }, { quietZone: 3, scale: 3 },
  { rotate: 180, foreground: '#336699', background: '#ffeecc80' }, { whitespace: 3, border: 2, box: true },
  { bind: true, border: 1, height: 20 }, { dots: true, dotSize: 0.6, scale: 3 }, { caption: 'Caption \u00e9' }];
const calls = ['toImage', 'toSVG', 'toEPS', 'toMatrix'];

function outcome(m, name, options) {
  try {
    const value = m[name](options);
    return name === 'toImage' ? { ...value, data: Buffer.from(value.data).toString('base64') } : value;
  } catch (e) {
    return { error: e.message };
  }
}

let compared = 0;
for (const sym of catalog()) {
  const names = new Set(sym.options.map((o) => o.name));
  for (const v of variants) {
    if ((v.dots && !names.has('dots')) || (v.caption && !names.has('caption'))) continue;
    const options = { symbology: sym.name, ...sym.sample, ...v };
    for (const name of calls) {
      const styles = name === 'toSVG' ? [{}, { svgStyle: 'rects' }] : [{}];
      for (const style of styles) {
        const o = { ...options, ...style };
        assert.deepStrictEqual(outcome(current, name, o), outcome(baseline, name, o), `${name} ${JSON.stringify(o)}`);
        compared++;
      }
    }
  }
}
// Seeded texts of many lengths through the matrix and stacked symbologies, where the size and the mask
// follow the data.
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
    const o = { symbology, text, scale: [0.5, 1, 2, 1.5][n % 4] };
    for (const name of calls) {
      assert.deepStrictEqual(outcome(current, name, o), outcome(baseline, name, o), `${name} ${JSON.stringify(o)}`);
      compared++;
    }
  }
}
console.log(`${compared} outputs identical`);
