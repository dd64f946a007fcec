'use strict';
// The barsmith command line in real child processes: symbols from arguments and standard input, every
// exit code, and batch mode over CSV and JSON Lines with failures named.
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const { spawnSync } = require('node:child_process');
const barsmith = require('..');
const { tempDir, readAll } = require('./helpers');

const cli = path.join(__dirname, '..', 'bin', 'barsmith.js');

function run(args, { input, cwd } = {}) {
  const r = spawnSync(process.execPath, [cli, ...args], { input, cwd, maxBuffer: 64 * 1024 * 1024 });
  return { status: r.status, stdout: r.stdout, stderr: r.stderr.toString() };
}

test('one symbol from an argument or standard input, to a file or standard output', () => {
  const dir = tempDir();
  const file = (name) => path.join(dir, name);
  let r = run(['qrcode', 'Hello', '-o', file('hello.png')]);
  assert.strictEqual(r.status, 0, r.stderr);
  r = run(['qrcode', '--scale', '3', '--ecc-level', '4', '-o', file('stdin.png')], { input: 'From stdin\n' });
  assert.strictEqual(r.status, 0, r.stderr);
  assert.ok(fs.readFileSync(file('stdin.png')).equals(barsmith.toPNG({ symbology: 'qrcode', text: 'From stdin',
    scale: 3, eccLevel: 4 })));
  r = run(['datamatrix', '--format', 'png'], { input: 'piped png' });
  assert.strictEqual(r.status, 0, r.stderr);
  fs.writeFileSync(file('stdout.png'), r.stdout);
  r = run(['58', 'by number', '--rotate', '90', '--foreground', '#203040']);
  assert.strictEqual(r.status, 0, r.stderr);
  assert.strictEqual(r.stdout.toString(), barsmith.toSVG({ symbology: 'qrcode', text: 'by number', rotate: 90,
    foreground: '#203040' }));
  r = run(['code128', 'ABC', '--no-show-text', '-o', file('c128.gif'), '--whitespace', '10']);
  assert.strictEqual(r.status, 0, r.stderr);
  r = run(['qrcode', '--binary', '-o', file('bytes.png'), '--scale', '2'], { input: Buffer.from([0xe9, 0x0a]) });
  assert.strictEqual(r.status, 0, r.stderr);
  const texts = readAll(['hello.png', 'stdin.png', 'stdout.png', 'c128.gif', 'bytes.png'].map(file))
    .map((found) => found.map((f) => f.text).join());
  assert.deepStrictEqual(texts, ['Hello', 'From stdin', 'piped png', 'ABC', '<U+E9><LF>']);
  // The TXT format on standard output is the library's TXT file.
  run(['qrcode', 'txt', '-o', file('m.txt')]);
  assert.strictEqual(run(['qrcode', 'txt', '--format', 'txt']).stdout.toString(), fs.readFileSync(file('m.txt'), 'utf8'));
});

test('warnings go to standard error and keep the symbol', () => {
  const file = path.join(tempDir(), 'w.svg');
  const r = run(['datamatrix', '\u0416', '-o', file]);
  assert.strictEqual(r.status, 0);
  assert.strictEqual(r.stderr, 'barsmith: Warning 222: Encoded data includes ECI\n');
  assert.match(fs.readFileSync(file, 'utf8'), /<svg/);
});

test('--list, --help and -V', () => {
  let r = run(['--list']);
  assert.strictEqual(r.status, 0);
  const lines = r.stdout.toString().trim().split('\n');
  assert.strictEqual(lines.length, 95);
  assert.match(r.stdout.toString(), /^ {1,2}58 {2}qrcode +QR Code +ecc-level version mask full-multibyte$/m);
  r = run(['--help']);
  assert.strictEqual(r.status, 0);
  assert.match(r.stdout.toString(), /^Usage:/);
  assert.match(r.stdout.toString(), /--ecc-level VALUE/);
  r = run(['-V']);
  assert.match(r.stdout.toString(), /^barsmith \d+\.\d+\.\d+ \(library \d+\)\n$/);
});

test('exit codes: 1 when the symbol fails, 2 for bad usage', () => {
  const dir = tempDir();
  const cases = [
    [['qrcode', ''], 1, /Error 205: No input data/],
    [['ean13', 'ABCDEF'], 1, /^barsmith: Error \d+: /],
    [['qrcode', 'x', '-o', path.join(dir, 'missing', 'x.gif')], 1, /Error/],
    [['qrcode', 'x', '--version', '1', '--ecc-level', 'H'], 0, /^$/],
    [[], 2, /no symbology given/],
    [['no-such-code', 'x'], 2, /unknown symbology "no-such-code"/],
    [['qrcode', 'x', '--ecc-levl', '4'], 2, /Unknown option '--ecc-levl'/],
    [['qrcode', 'x', '--ecc-level', 'X'], 2, /"eccLevel" of qrcode must be one of/],
    [['qrcode', 'x', '--scale', 'big'], 2, /"scale" must be a number/],
    [['code128', 'x', '--ecc-level', '2'], 2, /unknown option "eccLevel" for code128/],
    [['qrcode', 'x', 'y'], 2, /too many arguments: y/],
    [['qrcode', 'x', '-o', path.join(dir, 'x.jpg')], 2, /unknown file extension ".jpg"/],
    [['qrcode', 'x', '--format', 'gif'], 2, /--format must be one of svg, eps, png, txt/],
    [['qrcode', 'x', '--jobs', '2'], 2, /--jobs belongs to batch mode/],
    [['--batch', path.join(dir, 'none.csv')], 2, /cannot read the batch file/],
    [['--batch', __filename, '--jobs', '0'], 2, /--jobs must be a number from 1 to 256/],
    [['--scale'], 2, /argument missing|requires/i],
  ];
  for (const [args, status, message] of cases) {
    const r = run(args, { input: '' });
    assert.strictEqual(r.status, status, `${args.join(' ')}: ${r.stderr}`);
    assert.match(r.stderr, message, args.join(' '));
    if (status === 2) assert.match(r.stderr, /Try barsmith --help\.\n$/);
  }
});

test('batch mode over 10,000 CSV rows writes every file or names every failed row', () => {
  const dir = tempDir();
  const csv = ['symbology,text,file,scale,ecc-level'];
  const bad = new Map([[17, ['qrcode', '', 'bad.png', '', '']], [500, ['no-such', 'x', '', '', '']],
    [900, ['qrcode', 'x', '../escape.png', '', '']], [4000, ['qrcode', 'x', 'q.png', '', 'Z']],
    [7777, ['ean13', 'not digits', '', '', '']]]);
  const expected = [];
  for (let i = 0; i < 10000; i++) {
    let row;
    if (bad.has(i)) row = bad.get(i);
    else if (i % 3 === 0) row = ['qrcode', `"item ${i}, ""quoted"""`, `q${i}.png`, '2', 'H'];
    else if (i % 3 === 1) row = ['code128', `ITEM-${i}`, `c${i}.svg`, '', ''];
    else row = ['datamatrix', `item ${i}`, '', '', ''];
    csv.push(row.join(','));
    if (!bad.has(i)) expected.push(i % 3 === 0 ? `q${i}.png` : i % 3 === 1 ? `c${i}.svg` : `row-${i + 1}.png`);
  }
  fs.writeFileSync(path.join(dir, 'labels.csv'), `${csv.join('\r\n')}\r\n`);
  const r = run(['--batch', path.join(dir, 'labels.csv'), '--out-dir', path.join(dir, 'out'), '--jobs', '4']);
  assert.strictEqual(r.status, 1, r.stderr);
  assert.deepStrictEqual(fs.readdirSync(path.join(dir, 'out')).sort(), expected.sort());
  const lines = r.stderr.trim().split('\n');
  assert.strictEqual(lines[0], `barsmith: 9995 of 10000 symbols written to ${path.join(dir, 'out')}, 5 failed:`);
  assert.deepStrictEqual(lines.slice(1).map((l) => /^ {2}row (\d+) \(line (\d+)\): /.exec(l).slice(1).map(Number)),
    [...bad.keys()].map((i) => [i + 1, i + 2]));
  assert.match(lines[1], /Error 205: No input data/);
  assert.match(lines[2], /unknown symbology "no-such"/);
  assert.match(lines[3], /outside the output folder/);
  assert.match(lines[4], /"eccLevel" of qrcode must be one of/);
  assert.ok(!fs.existsSync(path.join(dir, 'escape.png')));
  // Row contents reach the files: a quoted CSV field, an option column.
  assert.ok(fs.readFileSync(path.join(dir, 'out', 'q3.png')).equals(barsmith.toPNG({ symbology: 'qrcode',
    text: 'item 3, "quoted"', scale: 2, eccLevel: 'H' })));
  assert.strictEqual(fs.readFileSync(path.join(dir, 'out', 'c1.svg'), 'utf8'),
    barsmith.toSVG({ symbology: 'code128', text: 'ITEM-1' }));
});

test('batch mode: JSON Lines, defaults from the command line, one job or many give the same files', () => {
  const dir = tempDir();
  const rows = [
    { text: 'json 1', file: 'a.png' },
    { symbology: 'datamatrix', text: 'json 2', file: 'b.svg', shape: 'square' },
    { text: 'json 3', file: 'sub/c.gif', eccLevel: 'L', rotate: 90 },
    { text: 'json 4' },
  ];
  fs.writeFileSync(path.join(dir, 'rows.jsonl'), `${rows.map((r) => JSON.stringify(r)).join('\n')}\nnot json\n` +
    '{"text":"x","file":"p.png","__proto__":{"eccLevel":"H"}}\n{"text":"x","file":"../../up.png"}\n');
  fs.mkdirSync(path.join(dir, 'one', 'sub'), { recursive: true });
  fs.mkdirSync(path.join(dir, 'many', 'sub'), { recursive: true });
  const one = run(['qrcode', '--batch', path.join(dir, 'rows.jsonl'), '-d', path.join(dir, 'one'), '-j', '1',
    '--scale', '2', '--format', 'eps']);
  const many = run(['qrcode', '--batch', path.join(dir, 'rows.jsonl'), '-d', path.join(dir, 'many'), '-j', '3',
    '--scale', '2', '--format', 'eps']);
  for (const r of [one, many]) {
    assert.strictEqual(r.status, 1, r.stderr);
    assert.match(r.stderr, /4 of 7 symbols written .*, 3 failed:\n {2}row 5 \(line 5\): not JSON.*\n {2}row 6 \(line 6\): unknown option "__proto__" for qrcode.*\n {2}row 7 \(line 7\): file "..\/..\/up.png" is outside the output folder\n$/);
  }
  for (const name of ['a.png', 'b.svg', 'sub/c.gif', 'row-4.eps']) {
    assert.ok(fs.readFileSync(path.join(dir, 'one', name)).equals(fs.readFileSync(path.join(dir, 'many', name))), name);
  }
  assert.ok(fs.readFileSync(path.join(dir, 'one', 'a.png')).equals(barsmith.toPNG({ symbology: 'qrcode',
    text: 'json 1', scale: 2 })));
  assert.strictEqual(fs.readFileSync(path.join(dir, 'one', 'b.svg'), 'utf8'),
    barsmith.toSVG({ symbology: 'datamatrix', text: 'json 2', shape: 'square', scale: 2 }));
  // Every row good: exit 0.
  fs.writeFileSync(path.join(dir, 'good.csv'), 'text\nA\nB\n');
  const good = run(['code128', '--batch', path.join(dir, 'good.csv'), '--out-dir', path.join(dir, 'good')]);
  assert.strictEqual(good.status, 0, good.stderr);
  assert.deepStrictEqual(fs.readdirSync(path.join(dir, 'good')).sort(), ['row-1.png', 'row-2.png']);
});

test('batch mode draws a progress bar on a terminal', { skip: !fs.existsSync('/usr/bin/script') && 'no script(1)' },
  () => {
    const dir = tempDir();
    fs.writeFileSync(path.join(dir, 'rows.csv'), `text\n${Array.from({ length: 300 }, (_, i) => `R${i}`).join('\n')}\n`);
    const command = [process.execPath, cli, 'code128', '--batch', path.join(dir, 'rows.csv'), '--out-dir',
      path.join(dir, 'out'), '--jobs', '2'].map((a) => `'${a}'`).join(' ');
    const r = spawnSync('script', ['-qec', command, '/dev/null'], { encoding: 'utf8' });
    assert.strictEqual(r.status, 0, r.stdout + r.stderr);
    assert.match(r.stdout, /\[#{10,}\] 100% 300\/300/);
    assert.match(r.stdout, /300 of 300 symbols written/);
  });
