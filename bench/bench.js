'use strict';
// Calls per second of createStream for common symbols as SVG (memory mode) and as a bitmap.
//   npm run bench                       this checkout
//   node bench/bench.js OTHER_CHECKOUT  this checkout beside another build (e.g. a clean clone of an older
//                                       commit after its npm install), measured in turns in one run
//   node bench/bench.js --memory        the growth of the resident set over 100,000 calls of each case
const path = require('path');

const current = require('..');
const memory = process.argv.includes('--memory');
const baselineDir = process.argv.slice(2).find((a) => !a.startsWith('--'));
const baseline = baselineDir ? require(path.resolve(baselineDir)) : null;

function args(data, symbology, options, outfile, extra = {}) {
  const a = [data, symbology, 0, 0, 0, options, 'ffffff', '000000', outfile, 1, -1, -1, -1, 1, '', 0, 0, '', 0, 0.8];
  for (const [i, v] of Object.entries(extra)) a[i] = v;
  return a;
}

const url = 'https://example.com/products/item?id=1234567890'; // 46 bytes
const cases = [
  ['Code 128 SVG', args('barsmith-0123456789', 20, 8, 'out.svg')],
  ['Code 128 EPS', args('barsmith-0123456789', 20, 8, 'out.eps')],
  ['EAN-13 SVG', args('501234567890', 13, 8, 'out.svg')],
  ['QR Code URL SVG', args(url, 58, 8, 'out.svg', { 10: 1 })],
  ['Data Matrix SVG', args('barsmith-0123456789', 71, 8, 'out.svg')],
  ['PDF417 SVG', args('barsmith-0123456789 PDF417 text', 55, 8, 'out.svg')],
  ['Code 128 bitmap', args('barsmith-0123456789', 20, 0, 'out.bmp')],
  ['Code 128 bitmap, not returned', args('barsmith-0123456789', 20, 0, 'out.gif')],
];

function rate(createStream, callArgs, seconds) {
  let calls = 0;
  const start = process.hrtime.bigint();
  const end = start + BigInt(Math.round(seconds * 1e9));
  let now = start;
  while (now < end) {
    for (let i = 0; i < 20; i++) createStream(...callArgs);
    calls += 20;
    now = process.hrtime.bigint();
  }
  return calls / (Number(now - start) / 1e9);
}

function measure(name, callArgs) {
  const modules = baseline ? [current, baseline] : [current];
  for (const m of modules) for (let i = 0; i < 200; i++) m.createStream(...callArgs); // warm up
  const best = modules.map(() => 0);
  // Turns of a quarter second each, best of three, so that both builds see the same machine load.
  for (let turn = 0; turn < 3; turn++) {
    modules.forEach((m, i) => { best[i] = Math.max(best[i], rate(m.createStream, callArgs, 0.25)); });
  }
  let line = `${name.padEnd(32)} ${best[0].toFixed(0).padStart(9)} calls/s`;
  if (baseline) line += `   baseline ${best[1].toFixed(0).padStart(9)} calls/s   ${(best[0] / best[1]).toFixed(1)}x`;
  console.log(line);
}

function growth(name, callArgs) {
  for (let i = 0; i < 1000; i++) current.createStream(...callArgs);
  global.gc?.();
  const before = process.memoryUsage.rss();
  for (let i = 0; i < 100000; i++) current.createStream(...callArgs);
  global.gc?.();
  const mb = (process.memoryUsage.rss() - before) / (1024 * 1024);
  console.log(`${name.padEnd(32)} resident set ${mb >= 0 ? '+' : ''}${mb.toFixed(1)} MB over 100,000 calls`);
}

for (const [name, callArgs] of cases) (memory ? growth : measure)(name, callArgs);
