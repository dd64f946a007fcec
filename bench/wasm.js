'use strict';
// The WebAssembly engine in one run: toSVG calls/s beside the native module in Node.js; in one Chromium page,
// barsmith/wasm beside bwip-js's toSVG on the same symbols; PNG deflate with fflate beside the browser's
// CompressionStream on the same scanlines; and the sizes of what a browser loads, raw and gzipped.
//   npm run build:wasm && node bench/wasm.js
const fs = require('node:fs');
const path = require('node:path');
const zlib = require('node:zlib');
const { launch } = require('../tools/browser');
const { createStaticServer } = require('../tools/static-server');
const { create } = require('../src/binding/api');

const root = path.join(__dirname, '..');
const native = create({ ...require('../src/binding/native'), name: 'native' });
const wasm = require('../wasm');

// [name, barsmith options, bwip-js options]
const SYMBOLS = [
  ['Code 128', { symbology: 'code128', text: 'barsmith-0123456789' }, { bcid: 'code128', text: 'barsmith-0123456789' }],
  ['EAN-13', { symbology: 'ean13', text: '590123412345' }, { bcid: 'ean13', text: '5901234123457' }],
  ['QR URL', { symbology: 'qrcode', text: 'https://example.com/products/item?id=1234567890', eccLevel: 'L' },
    { bcid: 'qrcode', text: 'https://example.com/products/item?id=1234567890', eclevel: 'L' }],
  ['Data Matrix', { symbology: 'datamatrix', text: 'barsmith 0123456789 Data Matrix' },
    { bcid: 'datamatrix', text: 'barsmith 0123456789 Data Matrix' }],
  ['PDF417', { symbology: 'pdf417', text: 'barsmith PDF417 benchmark text' },
    { bcid: 'pdf417', text: 'barsmith PDF417 benchmark text' }],
];

// Best of three runs of `seconds` each, after a warm-up.
function rate(fn, seconds = 0.3) {
  for (let i = 0; i < 50; i++) fn();
  let best = 0;
  for (let turn = 0; turn < 3; turn++) {
    let calls = 0;
    const start = performance.now();
    let now = start;
    while (now - start < seconds * 1000) {
      for (let i = 0; i < 5; i++) fn();
      calls += 5;
      now = performance.now();
    }
    best = Math.max(best, calls / ((now - start) / 1000));
  }
  return best;
}

const fmt = (n) => String(Math.round(n)).padStart(9);

async function inChromium() {
  const server = createStaticServer(root);
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const browser = await launch();
  try {
    const page = await browser.browser.newPage();
    await page.goto(`http://127.0.0.1:${server.address().port}/tools/wasm-page/index.html?symbols=[]`);
    return await page.evaluate(async (symbols, rateSource) => {
      const rate = new Function(`return ${rateSource}`)(); // eslint-disable-line no-new-func
      const barsmith = await import('/wasm/barsmith.mjs');
      const bwipjs = (await import('/node_modules/bwip-js/dist/bwip-js.mjs')).default;
      await barsmith.ready;
      const rows = symbols.map(([name, ours, theirs]) => [name, rate(() => barsmith.toSVG(ours)),
        rate(() => bwipjs.toSVG(theirs))]);
      // Deflate of the same PNG scanlines by fflate (what toPNG uses) and by CompressionStream: a QR Code at
      // scale 4, one bit a pixel, and RGBA rows of one at scale 2.
      const { zlibSync } = await import('/node_modules/fflate/esm/browser.js');
      const image = (scale) => barsmith.toImage({ symbology: 'qrcode', text: 'deflate sample '.repeat(8), scale });
      const oneBit = (img) => {
        const rb = (img.width + 7) >> 3;
        const out = new Uint8Array(img.height * (1 + rb));
        for (let y = 0; y < img.height; y++) {
          for (let x = 0; x < img.width; x++) {
            if (img.data[(y * img.width + x) * 4] === 0) out[y * (1 + rb) + 1 + (x >> 3)] |= 0x80 >> (x & 7);
          }
        }
        return out;
      };
      const rgba = (img) => {
        const out = new Uint8Array(img.height * (1 + 4 * img.width));
        for (let y = 0; y < img.height; y++) out.set(img.data.subarray(y * img.width * 4, (y + 1) * img.width * 4), y * (1 + 4 * img.width) + 1);
        return out;
      };
      const deflates = [];
      for (const [label, raw] of [['1-bit rows', oneBit(image(4))], ['RGBA rows', rgba(image(2))]]) {
        const streamOnce = async () => new Uint8Array(await new Response(new Blob([raw]).stream()
          .pipeThrough(new CompressionStream('deflate'))).arrayBuffer());
        let n = 0, size = 0;
        const start = performance.now();
        while (performance.now() - start < 900) {
          size = (await streamOnce()).length;
          n++;
        }
        const streamRate = n / ((performance.now() - start) / 1000);
        deflates.push([label, raw.length, rate(() => zlibSync(raw, { level: 6 })), zlibSync(raw, { level: 6 }).length,
          streamRate, size]);
      }
      return { rows, deflates };
    }, SYMBOLS, rate.toString());
  } finally {
    await browser.close();
    server.close();
  }
}

async function main() {
  console.log('toSVG calls/s, Node.js              native      wasm   wasm/native');
  for (const [name, options] of SYMBOLS) {
    const n = rate(() => native.toSVG(options)), w = rate(() => wasm.toSVG(options));
    console.log(`  ${name.padEnd(30)} ${fmt(n)} ${fmt(w)}   ${(w / n).toFixed(2)}`);
  }
  console.log('toPNG calls/s, Node.js (wasm: fflate deflate)');
  for (const [name, options] of SYMBOLS) {
    const n = rate(() => native.toPNG(options)), w = rate(() => wasm.toPNG(options));
    console.log(`  ${name.padEnd(30)} ${fmt(n)} ${fmt(w)}   ${(w / n).toFixed(2)}`);
  }
  const { rows, deflates } = await inChromium();
  console.log('toSVG calls/s, one Chromium page    barsmith   bwip-js   barsmith/bwip-js');
  for (const [name, ours, theirs] of rows) {
    console.log(`  ${name.padEnd(30)} ${fmt(ours)} ${fmt(theirs)}   ${(ours / theirs).toFixed(1)}`);
  }
  console.log('PNG rows deflated/s in Chromium       fflate   (bytes)   CompressionStream   (bytes)');
  for (const [label, bytes, fflate, fflateSize, stream, streamSize] of deflates) {
    console.log(`  ${`${label} (${bytes} bytes)`.padEnd(30)} ${fmt(fflate)} ${fmt(fflateSize)} ${fmt(stream)} ${fmt(streamSize)}`);
  }
  console.log('Size of what a browser loads            bytes      gzip');
  const size = (files) => {
    const bufs = files.map((f) => fs.readFileSync(path.join(root, f)));
    return [bufs.reduce((n, b) => n + b.length, 0), bufs.reduce((n, b) => n + zlib.gzipSync(b, { level: 9 }).length, 0)];
  };
  for (const [name, files] of [['barsmith.wasm + barsmith.mjs', ['wasm/barsmith.wasm', 'wasm/barsmith.mjs']],
    ['bwip-js (bwip-js-min.js)', ['node_modules/bwip-js/dist/bwip-js-min.js']]]) {
    const [raw, gz] = size(files);
    console.log(`  ${name.padEnd(36)} ${fmt(raw)} ${fmt(gz)}`);
  }
}

main().catch((err) => {
  console.error(err);
  process.exit(1);
});
