'use strict';
// Throughput of small requests through barsmith/http over loopback, beside another build in the same run.
// Usage: node bench/http.js [--base DIR] [--requests N] [--concurrency C] [--rounds R]
//   DIR: a checkout of another commit, built (its http.js is served the same way); runs alternate A/B.
//   BENCH_ONLY=/?symbology=...: that one request instead of the usual four.
const http = require('node:http');
const path = require('node:path');
const { spawn } = require('node:child_process');

const args = process.argv.slice(2);
const arg = (name, def) => {
  const i = args.indexOf(name);
  return i < 0 ? def : args[i + 1];
};
const requests = Number(arg('--requests', 20000));
const concurrency = Number(arg('--concurrency', 16));
const base = arg('--base');
const rounds = Number(arg('--rounds', 3));

function startServer(dir) {
  const script = `
    const http = require('node:http');
    const { createHandler } = require(${JSON.stringify(path.join(dir, 'http'))});
    const server = http.createServer(createHandler());
    server.keepAliveTimeout = 60000;
    server.listen({ port: 0, host: '127.0.0.1', backlog: 2048 }, () => console.log(server.address().port));`;
  const child = spawn(process.execPath, ['-e', script], { stdio: ['ignore', 'pipe', 'inherit'] });
  return new Promise((resolve) => child.stdout.once('data', (d) => resolve({ child, port: Number(String(d)) })));
}

const PATHS = process.env.BENCH_ONLY ? { only: process.env.BENCH_ONLY } : {
  'code128 svg': '/?symbology=code128&text=ABC-12345',
  'qrcode svg': '/?symbology=qrcode&text=https%3A%2F%2Fexample.com%2Fp%2F12345',
  'code128 png': '/?symbology=code128&text=ABC-12345&format=png',
  'qrcode png': '/?symbology=qrcode&text=https%3A%2F%2Fexample.com%2Fp%2F12345&format=png',
};

// CPU time (user + system) of a process, in microseconds: a measure that other load on the machine disturbs
// less than requests per second.
const fs = require('node:fs');
function cpuOf(pid) {
  const fields = fs.readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ');
  return (Number(fields[11]) + Number(fields[12])) * 1e6 / 100; // utime and stime, in clock ticks of 10 ms
}

async function blast(port, url) {
  const agent = new http.Agent({ keepAlive: true, maxSockets: concurrency });
  let next = 0, failed = 0;
  const one = () => new Promise((resolve, reject) => {
    http.get({ host: '127.0.0.1', port, path: url, agent }, (res) => {
      if (res.statusCode !== 200) failed++;
      res.resume();
      res.on('end', resolve);
    }).on('error', reject);
  });
  const t = process.hrtime.bigint();
  await Promise.all(Array.from({ length: concurrency }, async () => { while (next++ < requests) await one(); }));
  const seconds = Number(process.hrtime.bigint() - t) / 1e9;
  agent.destroy();
  if (failed) throw new Error(`${failed} requests failed`);
  return requests / seconds;
}

(async () => {
  const builds = [['this', path.join(__dirname, '..')]];
  if (base) builds.push(['base', path.resolve(base)]);
  const servers = await Promise.all(builds.map(([, dir]) => startServer(dir)));
  const results = {};
  const cpus = {};
  for (const [name, url] of Object.entries(PATHS)) {
    for (const s of servers) await blast(s.port, url); // warm-up
    for (let r = 0; r < rounds; r++) {
      for (let b = 0; b < builds.length; b++) {
        const cpu = cpuOf(servers[b].child.pid);
        const rate = await blast(servers[b].port, url);
        const perRequest = (cpuOf(servers[b].child.pid) - cpu) / requests;
        ((results[name] ??= {})[builds[b][0]] ??= []).push(rate);
        ((cpus[name] ??= {})[builds[b][0]] ??= []).push(perRequest);
      }
    }
  }
  for (const s of servers) s.child.kill();
  const median = (a) => [...a].sort((x, y) => x - y)[Math.floor(a.length / 2)];
  console.log(`${requests} requests per round, concurrency ${concurrency}, ${rounds} rounds, median requests/s`);
  for (const [name, byBuild] of Object.entries(results)) {
    // Besides the ratio of the medians, the median of each round's ratio: the two runs of a round are next to
    // each other in time, so load that other processes put on the machine sways them alike.
    const paired = (a, b) => median(a.map((x, i) => x / b[i])).toFixed(3);
    const row = Object.entries(byBuild).map(([b, rates]) => `${b} ${median(rates).toFixed(0)}`);
    if (byBuild.base) row.push(`ratio ${(median(byBuild.this) / median(byBuild.base)).toFixed(3)} (paired ${paired(byBuild.this, byBuild.base)})`);
    const c = cpus[name];
    const cpuRow = Object.entries(c).map(([b, v]) => `${b} ${median(v).toFixed(1)}`);
    if (c.base) cpuRow.push(`ratio ${(median(c.this) / median(c.base)).toFixed(3)} (paired ${paired(c.this, c.base)})`);
    console.log(`${name.padEnd(12)} ${row.join('  ')}   server CPU us/request: ${cpuRow.join('  ')}`);
  }
})();
