'use strict';
// Writes a Code 128 symbol as SVG and EPS from the documents createStream returns in memory mode.
//   node examples/code128.js [data] [output directory]
const fs = require('node:fs');
const path = require('node:path');
const { createStream } = require('..');

const data = process.argv[2] || 'barsmith 0123456789';
const dir = process.argv[3] || '.';
const MEMORY_MODE = 0x0008;

for (const outfile of ['code128.svg', 'code128.eps']) {
  const r = createStream(data, 20, 50, 10, 0, MEMORY_MODE, 'ffffff', '000000', outfile, 2,
    -1, -1, -1, 1, '', 1, 0, '', 0, 0.8);
  if (r.code >= 5) {
    console.error(r.message);
    process.exit(1);
  }
  if (r.message) console.warn(r.message);
  fs.writeFileSync(path.join(dir, outfile), r.encodedData);
  console.log(`wrote ${path.join(dir, outfile)} (${r.encodedData.length} bytes)`);
}
