'use strict';
// The resident set of `barsmith serve` under maximum-size PNG requests: the curve every 1,000 requests.
// Usage: node bench/http-memory.js [--requests N] [--concurrency C] [--format png|svg|eps] [--base DIR]
//   DIR: a checkout of another commit, built; its server is measured after this one's.
const http = require('node:http');
const fs = require('node:fs');
const path = require('node:path');
const { spawn } = require('node:child_process');

const args = process.argv.slice(2);
const arg = (name, def) => {
  const i = args.indexOf(name);
  return i < 0 ? def : args[i + 1];
};
const total = Number(arg('--requests', 20000));
const concurrency = Number(arg('--concurrency', 8));
const every = Number(arg('--every', 1000));
const base = arg('--base');
const format = arg('--format', 'png');

// Bitmaps near the default limit of 4,000,000 pixels, of several sizes and both drawing paths (whole and
// resampled scales, squares and dots; sized without the quiet zone), in turn.
const REQUESTS = [
  'symbology=qrcode&text=' + '1'.repeat(7089) + '&scale=5.5',
  'symbology=qrcode&text=' + 'x'.repeat(150) + '&scale=20',
  'symbology=datamatrix&text=' + 'z'.repeat(150) + '&scale=19.5',
  'symbology=aztec&text=' + 'w'.repeat(200) + '&scale=20&dots=true',
  'symbology=code128&text=' + 'A1'.repeat(5) + '&scale=5.25&height=150',
].map((q) => `/barcode?${q}&quietZone=false&format=${format}`);

function startServe(dir) {
  const child = spawn(process.execPath, [path.join(dir, 'bin', 'barsmith.js'), 'serve', '--port', '0'],
    { stdio: ['ignore', 'pipe', 'inherit'] });
  return new Promise((resolve, reject) => {
    child.once('error', reject);
    child.stdout.once('data', (d) => resolve({ child, port: Number(/:(\d+)\//.exec(String(d))[1]) }));
  });
}

const rss = (pid) => Number(/VmRSS:\s+(\d+)/.exec(fs.readFileSync(`/proc/${pid}/status`, 'utf8'))[1]) / 1024;

async function measure(label, dir) {
  const { child, port } = await startServe(dir);
  const agent = new http.Agent({ keepAlive: true, maxSockets: concurrency });
  const statuses = {};
  const curve = [[0, rss(child.pid)]];
  let sent = 0, done = 0;
  const one = (url) => new Promise((resolve, reject) => {
    http.get({ host: '127.0.0.1', port, path: url, agent }, (res) => {
      statuses[res.statusCode] = (statuses[res.statusCode] || 0) + 1;
      res.resume();
      res.on('end', resolve);
    }).on('error', reject);
  });
  const t = Date.now();
  await Promise.all(Array.from({ length: concurrency }, async () => {
    while (sent < total) {
      await one(REQUESTS[sent++ % REQUESTS.length]);
      if (++done % every === 0) curve.push([done, rss(child.pid)]);
    }
  }));
  agent.destroy();
  child.kill();
  console.log(`${label}: ${total} ${format} requests at concurrency ${concurrency} in ${((Date.now() - t) / 1000).toFixed(0)} s,` +
    ` statuses ${JSON.stringify(statuses)}`);
  console.log(curve.map(([n, mb]) => `  ${String(n).padStart(6)} ${mb.toFixed(0).padStart(6)} MB`).join('\n'));
  const at = (n) => (curve.find(([k]) => k >= n) || curve[curve.length - 1])[1];
  console.log(`  rss after ${total} / after ${Math.min(2000, total)}: ${(at(total) / at(2000)).toFixed(2)}`);
}

(async () => {
  await measure('this', path.join(__dirname, '..'));
  if (base) await measure('base', path.resolve(base));
})();
