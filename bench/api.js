'use strict';
// Calls per second of the named API beside createStream for the same symbols, in one run: SVG documents,
// pixels (toImage's RGBA Uint8Array against createStream's array of integers), PNG files, and the async
// forms with many calls in flight.
//   node bench/api.js
const barsmith = require('..');
const { callRate } = require('./timing');

const url = 'https://example.com/products/item?id=1234567890';
const qr = { symbology: 'qrcode', text: url, eccLevel: 'L' };
const c128 = { symbology: 'code128', text: 'barsmith-0123456789' };
const stream = (data, symbology, options, outfile, option1 = -1) => [data, symbology, 0, 0, 0, options, 'ffffff', '000000',
  outfile, 1, option1, -1, -1, 1, '', 1, 0, '', 0, 0.8];

function rate(fn, seconds = 0.25) {
  for (let i = 0; i < 100; i++) fn();
  let best = 0;
  for (let turn = 0; turn < 3; turn++) best = Math.max(best, callRate(fn, seconds));
  return best;
}

async function asyncRate(fn, total = 4000, inFlight = 256) {
  const start = process.hrtime.bigint();
  let started = 0;
  const lane = async () => { while (started < total) { started++; await fn(); } };
  await Promise.all(Array.from({ length: inFlight }, lane));
  return total / (Number(process.hrtime.bigint() - start) / 1e9);
}

const row = (name, value, base) => console.log(`${name.padEnd(44)} ${String(Math.round(value)).padStart(8)} /s` +
  (base ? `  (${(value / base).toFixed(2)}x createStream)` : ''));

(async () => {
  const { createStream } = barsmith;
  const streamQrSvg = rate(() => createStream(...stream(url, 58, 8, 'out.svg', 1)));
  row('createStream QR Code SVG', streamQrSvg);
  row('toSVG QR Code', rate(() => barsmith.toSVG(qr)), streamQrSvg);
  const streamC128Svg = rate(() => createStream(...stream('barsmith-0123456789', 20, 8, 'out.svg')));
  row('createStream Code 128 SVG', streamC128Svg);
  row('toSVG Code 128', rate(() => barsmith.toSVG(c128)), streamC128Svg);
  const streamQrBitmap = rate(() => createStream(...stream(url, 58, 0, 'out.bmp', 1)));
  row('createStream QR Code bitmap (integer array)', streamQrBitmap);
  row('toImage QR Code (RGBA Uint8Array)', rate(() => barsmith.toImage(qr)), streamQrBitmap);
  row('toPNG QR Code', rate(() => barsmith.toPNG(qr)), streamQrBitmap);
  row('toMatrix QR Code', rate(() => barsmith.toMatrix(qr)));
  const syncSvg = rate(() => barsmith.toSVG(qr));
  row('toSVG QR Code, sync (same run)', syncSvg);
  row('toSVGAsync QR Code, 256 in flight', await asyncRate(() => barsmith.toSVGAsync(qr)));
  row('toPNG QR Code, sync (same run)', rate(() => barsmith.toPNG(qr)));
  row('toPNGAsync QR Code, 256 in flight', await asyncRate(() => barsmith.toPNGAsync(qr)));
  console.log(`thread pool size ${process.env.UV_THREADPOOL_SIZE || 4} (UV_THREADPOOL_SIZE)`);
})();
