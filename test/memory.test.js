'use strict';
// Results made in a loop that never yields to the event loop are collected as the loop goes: the resident
// set stays flat instead of holding every PNG and pixel buffer until the loop ends.
const test = require('node:test');
const assert = require('node:assert');
const path = require('node:path');
const { execFileSync } = require('node:child_process');

// In a process of its own, so that nothing else moves its resident set. 20,000 small PNGs and 300 RGBA
// images of 1.7 MB each: held to the end, they would take over 600 MB.
const script = `
const barsmith = require(${JSON.stringify(path.join(__dirname, '..'))});
const c128 = { symbology: 'code128', text: 'barsmith-0123456789' };
const wide = { ...c128, scale: 3 };
barsmith.toPNG(c128);
barsmith.toImage(wide);
const before = process.memoryUsage.rss();
let peak = before;
for (let i = 0; i < 20000; i++) {
  barsmith.toPNG(c128);
  if (i % 100 === 0) peak = Math.max(peak, process.memoryUsage.rss());
}
for (let i = 0; i < 300; i++) {
  barsmith.toImage(wide);
  peak = Math.max(peak, process.memoryUsage.rss());
}
process.stdout.write(String((peak - before) / (1024 * 1024)));
`;

test('toPNG and toImage in a synchronous loop keep the resident set flat', () => {
  const grown = Number(execFileSync(process.execPath, ['-e', script]).toString());
  assert.ok(grown < 150, `resident set grew by ${grown.toFixed(0)} MB`);
});

test('results returned by a synchronous loop stay intact until they are dropped', () => {
  const barsmith = require('..');
  const kept = [];
  for (let i = 0; i < 200; i++) {
    kept.push(barsmith.toImage({ symbology: 'code128', text: `item ${i}`, scale: 3 }));
    kept.push(barsmith.toPNG({ symbology: 'qrcode', text: `item ${i}` }));
  }
  global.gc?.();
  for (let i = 0; i < 200; i++) {
    const again = barsmith.toImage({ symbology: 'code128', text: `item ${i}`, scale: 3 });
    assert.ok(Buffer.from(kept[2 * i].data).equals(Buffer.from(again.data)), `image ${i}`);
    assert.ok(kept[2 * i + 1].equals(barsmith.toPNG({ symbology: 'qrcode', text: `item ${i}` })), `png ${i}`);
  }
});
