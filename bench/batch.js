'use strict';
// Throughput of the command line's batch mode: 10,000 rows (QR Codes, Code 128 and Data Matrix as PNG and
// SVG) written with --jobs 1 and with --jobs equal to the core count, in turns, best of three each.
// --large makes every row a larger symbol (a 300-character QR Code or PDF417 at a larger scale), so that
// rendering outweighs creating the files.
//   node bench/batch.js [--large] [ROWS] [JOBS]
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawnSync } = require('node:child_process');

const args = process.argv.slice(2).filter((a) => a !== '--large');
const large = process.argv.includes('--large');
const rows = Number(args[0] || 10000);
const cores = Number(args[1] || os.availableParallelism());
const cli = path.join(__dirname, '..', 'bin', 'barsmith.js');
const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'barsmith-bench-'));

const lines = ['symbology,text,file,scale'];
for (let i = 0; i < rows; i++) {
  const kind = i % 4;
  if (large) {
    const text = `Item ${i}: ${'barsmith batch benchmark text '.repeat(10)}`;
    lines.push(kind === 3 ? `pdf417,${text},p${i}.png,3` : `qrcode,${text},q${i}.png,4`);
  } else if (kind === 0 || kind === 1) {
    lines.push(`qrcode,https://example.com/item/${i}?batch=2026,q${i}.png,3`);
  } else if (kind === 2) {
    lines.push(`code128,ITEM-${String(i).padStart(8, '0')},c${i}.svg,`);
  } else {
    lines.push(`datamatrix,LOT ${i} / barsmith,d${i}.png,2`);
  }
}
const csv = path.join(dir, 'rows.csv');
fs.writeFileSync(csv, `${lines.join('\n')}\n`);

function once(jobs, turn) {
  const out = path.join(dir, `out-${jobs}-${turn}`);
  const start = process.hrtime.bigint();
  const r = spawnSync(process.execPath, [cli, '--batch', csv, '--out-dir', out, '--jobs', String(jobs)],
    { encoding: 'utf8' });
  const seconds = Number(process.hrtime.bigint() - start) / 1e9;
  if (r.status !== 0) throw new Error(`batch failed: ${r.stderr}`);
  if (fs.readdirSync(out).length !== rows) throw new Error(`${out}: not every file written`);
  fs.rmSync(out, { recursive: true, force: true });
  return seconds;
}

const best = { 1: Infinity, [cores]: Infinity };
for (let turn = 0; turn < 3; turn++) {
  for (const jobs of [1, cores]) best[jobs] = Math.min(best[jobs], once(jobs, turn));
}
fs.rmSync(dir, { recursive: true, force: true });
for (const jobs of [1, cores]) {
  console.log(`--jobs ${String(jobs).padEnd(3)} ${best[jobs].toFixed(2)} s  ${Math.round(rows / best[jobs])} rows/s`);
}
console.log(`speed-up with ${cores} jobs: ${(best[1] / best[cores]).toFixed(2)}x (load average ${os.loadavg()[0].toFixed(1)})`);
