'use strict';
// Calls per second of createStream: a Code 128 SVG in memory mode and a Code 128 bitmap.
const { createStream } = require('..');

function args(data, options, outfile) {
  return [data, 20, 50, 0, 0, options, 'ffffff', '000000', outfile, 1, -1, -1, -1, 1, '', 0, 0, '', 0, 0.8];
}

function measure(name, callArgs, seconds = 1) {
  for (let i = 0; i < 50; i++) createStream(...callArgs);  // warm up
  let calls = 0;
  const start = process.hrtime.bigint();
  const end = start + BigInt(Math.round(seconds * 1e9));
  let now = start;
  while (now < end) {
    for (let i = 0; i < 20; i++) createStream(...callArgs);
    calls += 20;
    now = process.hrtime.bigint();
  }
  const perSecond = calls / (Number(now - start) / 1e9);
  console.log(`${name.padEnd(36)} ${perSecond.toFixed(0).padStart(9)} calls/s`);
}

const data = 'barsmith-0123456789';
measure('Code 128 SVG (memory mode)', args(data, 8, 'out.svg'));
measure('Code 128 EPS (memory mode)', args(data, 8, 'out.eps'));
measure('Code 128 bitmap', args(data, 0, 'out.bmp'));
measure('Code 128 bitmap, not returned', args(data, 0, 'out.gif'));
