'use strict';
// Calls per second of createStream for common symbols as SVG (memory mode) and as a bitmap, then of the
// named toPNG and toSVG beside bwip-js's toBuffer and toSVG for the same symbols.
//   npm run bench                       this checkout
//   node bench/bench.js OTHER_CHECKOUT  this checkout beside another build (e.g. a clean clone of an older
//                                       commit after its npm install), measured in turns in one run
//   node bench/bench.js --memory        the growth of the resident set over 100,000 calls of each case, and
//                                       over 100,000 toPNG and then 100,000 toImage calls in one loop
// Every contender (bwip-js included) is warmed up before any is timed.
const path = require('path');
const { callRate } = require('./timing');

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

function measure(name, callArgs) {
  const modules = baseline ? [current, baseline] : [current];
  for (const m of modules) for (let i = 0; i < 200; i++) m.createStream(...callArgs); // warm up
  const best = modules.map(() => 0);
  // Turns of a quarter second each, best of three, so that both builds see the same machine load.
  for (let turn = 0; turn < 3; turn++) {
    modules.forEach((m, i) => { best[i] = Math.max(best[i], callRate(() => m.createStream(...callArgs), 0.25)); });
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

// ---- The named API beside bwip-js ----

const named = [
  ['Code 128', { symbology: 'code128', text: 'barsmith-0123456789' },
    { bcid: 'code128', text: 'barsmith-0123456789', includetext: true }],
  ['EAN-13', { symbology: 'ean13', text: '501234567890' }, { bcid: 'ean13', text: '5012345678900', includetext: true }],
  ['QR Code URL', { symbology: 'qrcode', text: url, eccLevel: 'L' }, { bcid: 'qrcode', text: url, eclevel: 'L' }],
  ['Data Matrix', { symbology: 'datamatrix', text: 'barsmith-0123456789' },
    { bcid: 'datamatrix', text: 'barsmith-0123456789' }],
  ['PDF417', { symbology: 'pdf417', text: 'barsmith-0123456789 PDF417 text' },
    { bcid: 'pdf417', text: 'barsmith-0123456789 PDF417 text' }],
];

// bwip-js's toBuffer answers with a promise: one call at a time, each awaited.
async function promiseRate(fn, seconds) {
  let calls = 0;
  const start = process.hrtime.bigint();
  const end = start + BigInt(Math.round(seconds * 1e9));
  let now = start;
  while (now < end) {
    await fn();
    calls++;
    now = process.hrtime.bigint();
  }
  return calls / (Number(now - start) / 1e9);
}

// Contenders are [label, fn, async]; all are warmed up, then timed in turns, best of three.
async function compare(title, contenders) {
  for (const [, fn, isAsync] of contenders) for (let i = 0; i < 100; i++) isAsync ? await fn() : fn();
  const best = contenders.map(() => 0);
  for (let turn = 0; turn < 3; turn++) {
    for (const [i, [, fn, isAsync]] of contenders.entries()) {
      best[i] = Math.max(best[i], isAsync ? await promiseRate(fn, 0.25) : callRate(fn, 0.25));
    }
  }
  let line = `${title.padEnd(32)} ${best[0].toFixed(0).padStart(9)} calls/s`;
  for (let i = 1; i < contenders.length; i++) {
    line += `   ${contenders[i][0]} ${best[i].toFixed(0).padStart(7)}  ${(best[0] / best[i]).toFixed(1)}x`;
  }
  console.log(line);
}

async function namedApi() {
  const bwipjs = require('bwip-js');
  console.log('\nNamed API (ratios: this checkout / the other)');
  for (const [name, options, bwip] of named) {
    const png = [['toPNG', () => current.toPNG(options)]];
    if (baseline) png.push(['baseline', () => baseline.toPNG(options)]);
    png.push(['bwip-js toBuffer', () => bwipjs.toBuffer(bwip), true]);
    await compare(`toPNG ${name}`, png);
    // The baseline predates svgStyle: its toSVG writes rects.
    const svg = [['toSVG', () => current.toSVG(options)]];
    if (baseline) svg.push(['baseline', () => baseline.toSVG(options)]);
    const rects = { ...options, svgStyle: 'rects' };
    svg.push(['rects', () => current.toSVG(rects)]);
    svg.push(['bwip-js toSVG', () => bwipjs.toSVG(bwip)]);
    await compare(`toSVG ${name}`, svg);
  }
  const sizes = named.map(([name, options]) => `${name} ${current.toSVG(options).length}`).join(', ');
  console.log(`toSVG document bytes (paths): ${sizes}`);
}

// 100,000 toPNG calls and then 100,000 toImage calls in one loop that never yields.
function namedGrowth() {
  const qr = named[2][1];
  for (let i = 0; i < 1000; i++) current.toPNG(qr), current.toImage(qr);
  const before = process.memoryUsage.rss();
  let peak = before;
  for (const fn of ['toPNG', 'toImage']) {
    for (let i = 0; i < 100000; i++) {
      current[fn](fn === 'toPNG' ? qr : named[0][1]);
      if (i % 1000 === 0) peak = Math.max(peak, process.memoryUsage.rss());
    }
  }
  const mb = (v) => `${v >= before ? '+' : ''}${((v - before) / (1024 * 1024)).toFixed(1)} MB`;
  console.log(`${'toPNG QR then toImage Code 128'.padEnd(32)} resident set ${mb(process.memoryUsage.rss())}` +
    ` (peak ${mb(peak)}) over 100,000 calls each in one loop`);
}

(async () => {
  for (const [name, callArgs] of cases) (memory ? growth : measure)(name, callArgs);
  if (memory) namedGrowth();
  else await namedApi();
})();
