'use strict';
// The barsmith command line of the installed tarball in real child processes: symbols from arguments, files
// and standard input, to files, standard output and the terminal, every exit code and message, and batch mode
// over CSV and JSON Lines with failures named.
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const { spawnSync } = require('node:child_process');
const barsmith = require('..');
const { tempDir, readAll, run: exec } = require('./helpers');
const { installed } = require('./installed');

const cli = path.join(installed().pkg, 'bin', 'barsmith.js');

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
  assert.match(r.stdout.toString(), /^ {1,2}58 {2}qrcode +QR Code +ecc-level symbol-version mask full-multibyte$/m);
  r = run(['--help']);
  assert.strictEqual(r.status, 0);
  assert.match(r.stdout.toString(), /^Usage:/);
  assert.match(r.stdout.toString(), /--ecc-level VALUE/);
  for (const flag of ['-V', '--version']) {
    r = run([flag]);
    assert.strictEqual(r.status, 0, r.stderr);
    assert.match(r.stdout.toString(), /^barsmith \d+\.\d+\.\d+ \(library \d+\)\n$/);
  }
});

test('exit codes: 1 when the symbol fails, 2 for bad usage', () => {
  const dir = tempDir();
  const cases = [
    [['qrcode', ''], 1, /Error 205: No input data/],
    [['ean13', 'ABCDEF'], 1, /^barsmith: Error \d+: /],
    [['qrcode', 'x', '-o', path.join(dir, 'missing', 'x.gif')], 1, /Error/],
    [['qrcode', 'x', '--symbol-version', '1', '--ecc-level', 'H'], 0, /^$/],
    [[], 2, /no symbology given/],
    [['no-such-code', 'x'], 2, /unknown symbology "no-such-code" \(see barsmith --list\)/],
    [['qrcod', 'x'], 2, /^barsmith: unknown symbology "qrcod"; did you mean qrcode\? \(see barsmith --list\)\n/],
    [['DataMatrx', 'x'], 2, /did you mean datamatrix\?/],
    [['qrcode', 'x', '--ecc-levl', '4'], 2, /^barsmith: unknown option --ecc-levl; did you mean --ecc-level\?\n/],
    [['qrcode', 'x', '--outptu', 'x.png'], 2, /unknown option --outptu; did you mean --output\?/],
    [['qrcode', 'x', '-x'], 2, /^barsmith: unknown option -x\n/],
    [['qrcode', 'x', '--ecc-level', 'X'], 2, /^barsmith: --ecc-level of qrcode must be one of .*, got "X"\n/],
    [['qrcode', 'x', '-s', 'big'], 2, /^barsmith: --scale must be a number from 0\.01 to 100, got "big"\n/],
    [['qrcode', 'x', '-m', 'wide'], 2, /^barsmith: --quiet-zone must be true, false or a number of modules/],
    [['qrcode', 'x', '-v', '41'], 2, /^barsmith: --symbol-version must be an integer from 1 to 40, got 41\n/],
    [['code128', 'x', '--ecc-level', '2'], 2, /unknown option --ecc-level for code128; valid flags: --scale, /],
    [['qrcode', 'x', 'y'], 2, /too many arguments: y/],
    [['qrcode', 'x', '-o', path.join(dir, 'x.jpg')], 2, /unknown file extension ".jpg"/],
    [['qrcode', 'x', '--format', 'gif'], 2, /--format must be one of svg, eps, png, txt, utf8, ansi for standard/],
    [['qrcode', 'x', '-t', 'utf-8'], 2, /did you mean utf8\?/],
    [['qrcode', '-r', path.join(dir, 'none.txt')], 2, /cannot read the input file/],
    [['qrcode', 'x', '-r', path.join(dir, 'none.txt')], 2, /as an argument or with --input-file, not both/],
    [['qrcode', 'x', '--jobs', '2'], 2, /--jobs belongs to batch mode/],
    [['--batch', path.join(dir, 'none.csv')], 2, /cannot read the batch file/],
    [['--batch', __filename, '--jobs', '0'], 2, /--jobs must be a number from 1 to 256/],
    [['--scale'], 2, /^barsmith: -s, --scale needs a value\n/],
    [['qrcode', 'x', '-o'], 2, /^barsmith: -o, --output needs a value\n/],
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
  assert.match(lines[4], /--ecc-level of qrcode must be one of/);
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
    assert.match(r.stdout, /\[#{10,}\] 100% 300\/300, [\d.]+\/s, done/);
    assert.match(r.stdout, /300 of 300 symbols written/);
  });

test('-o - and the short flags: qrencode letters for scale, level, margin and version, -r for a text file', () => {
  const dir = tempDir();
  const expected = barsmith.toPNG({ symbology: 'qrcode', text: 'short flags', scale: 3, eccLevel: 'H', quietZone: 2,
    version: 5 });
  let r = run(['qrcode', 'short flags', '-o', '-', '-t', 'png', '-s', '3', '-l', 'H', '-m', '2', '-v', '5']);
  assert.strictEqual(r.status, 0, r.stderr);
  assert.ok(r.stdout.equals(expected));
  fs.writeFileSync(path.join(dir, 'text.txt'), 'short flags\n');
  r = run(['qrcode', '-r', path.join(dir, 'text.txt'), '-f', 'png', '--scale', '3', '--ecc-level', 'H', '--quiet-zone',
    '2', '--symbol-version', '5']);
  assert.strictEqual(r.status, 0, r.stderr);
  assert.ok(r.stdout.equals(expected));
  // -o - without a format is SVG; -m false takes the quiet zone away.
  r = run(['datamatrix', 'svg out', '-o', '-', '-m', 'false']);
  assert.strictEqual(r.stdout.toString(), barsmith.toSVG({ symbology: 'datamatrix', text: 'svg out', quietZone: false }));
});

// The pixels of a terminal drawing: each character two pixels high; utf8 light where the block is drawn, ansi
// by its foreground (upper) and background (lower) colours.
function fromTerminal(text, ansi) {
  const rows = [];
  for (const line of text.replace(/\n$/, '').split('\n')) {
    const top = [], bottom = [];
    if (ansi) {
      for (const m of line.matchAll(/\x1b\[(\d+);(\d+)m\u2580/g)) {
        top.push(m[1] === '97' ? 255 : 0);
        bottom.push(m[2] === '107' ? 255 : 0);
      }
    } else {
      for (const ch of line) {
        top.push(ch === '\u2588' || ch === '\u2580' ? 255 : 0);
        bottom.push(ch === '\u2588' || ch === '\u2584' ? 255 : 0);
      }
    }
    rows.push(top, bottom);
  }
  return rows;
}

test('--format utf8 and ansi draw the symbol in the terminal, readable as it is', () => {
  const dir = tempDir();
  const files = [];
  for (const [symbology, format] of [['qrcode', 'utf8'], ['qrcode', 'ansi'], ['datamatrix', 'utf8'], ['code128', 'ansi']]) {
    const r = run([symbology, 'In the terminal', '-t', format]);
    assert.strictEqual(r.status, 0, r.stderr);
    const rows = fromTerminal(r.stdout.toString(), format === 'ansi');
    const width = rows[0].length;
    assert.ok(rows.every((row) => row.length === width), `${symbology} ${format}: rows of one width`);
    // Scaled up 4 times, as a terminal shows it, and read with no border added.
    const file = path.join(dir, `${symbology}-${format}.png`);
    const pgm = Buffer.concat([Buffer.from(`P5 ${width} ${rows.length} 255\n`), Buffer.from(rows.flat())]);
    exec('convert', ['pgm:-', '-scale', '400%', file], { input: pgm });
    files.push(file);
  }
  assert.deepStrictEqual(readAll(files, { border: 0 }).map((found) => found.map((f) => f.text).join()),
    ['In the terminal', 'In the terminal', 'In the terminal', 'In the terminal']);
});

test('a reader that closes the pipe early ends barsmith quietly', () => {
  const big = 'x'.repeat(2000);
  for (const command of [`--list | head -1`, `qrcode '${big}' -s 10 -t svg | head -c 10`,
    `qrcode '${big}' -s 10 -t png -o - | head -c 10`]) {
    const r = spawnSync('bash', ['-c', `set -o pipefail; '${process.execPath}' '${cli}' ${command} >/dev/null`],
      { encoding: 'utf8' });
    assert.strictEqual(r.stderr, '', command);
    assert.strictEqual(r.status, 0, command);
  }
});

test('batch mode: subfolders made, a duplicate output refused with both lines, a malformed line skipped', () => {
  const dir = tempDir();
  const out = path.join(dir, 'out');
  fs.writeFileSync(path.join(dir, 'rows.csv'), [
    'symbology,text,output,ecc-level',
    'qrcode,first,a/b/c.png,H',
    'qrcode,second,top.svg,',
    'qrcode,third,a/b/c.png,',
    'datamatrix,fourth,d/e.gif,',
    'qrcode,"never closed,x.png,',
    '',
  ].join('\n'));
  const r = run(['--batch', path.join(dir, 'rows.csv'), '--out-dir', out, '-j', '1']);
  assert.strictEqual(r.status, 1);
  assert.deepStrictEqual(fs.readdirSync(out, { recursive: true }).filter((f) => path.extname(f)).sort(),
    ['a/b/c.png', 'd/e.gif', 'top.svg']);
  assert.ok(fs.readFileSync(path.join(out, 'a', 'b', 'c.png')).equals(barsmith.toPNG({ symbology: 'qrcode',
    text: 'first', eccLevel: 'H' })));
  assert.strictEqual(r.stderr, `barsmith: 3 of 5 symbols written to ${out}, 2 failed:\n` +
    '  row 3 (line 4): the output file "a/b/c.png" is also named on line 2; line 4 is not written\n' +
    '  row 5 (line 6): CSV: a quoted field opened on line 6 is not closed\n');
  // A quote left open in the middle of the file: that line fails, the lines after it are read.
  fs.writeFileSync(path.join(dir, 'middle.csv'), 'text,file\n"open,a.png\nfine,b.png\nalso fine,c.png\n');
  const m = run(['code128', '--batch', path.join(dir, 'middle.csv'), '--out-dir', path.join(dir, 'm')]);
  assert.match(m.stderr, /2 of 3 symbols written .*, 1 failed:\n {2}row 1 \(line 2\): CSV: a quoted field opened on line 2 is not closed\n$/);
  assert.deepStrictEqual(fs.readdirSync(path.join(dir, 'm')).sort(), ['b.png', 'c.png']);
});

test('the progress line shows the rate and the time left', () => {
  const { progressLine } = require(path.join(installed().pkg, 'bin', 'batch.js'));
  assert.strictEqual(progressLine(500, 2000, 0, 2, 80), '[#####...............]  25% 500/2000, 250/s, ETA 0:06');
  assert.strictEqual(progressLine(30, 100000, 3, 4, 80), '[....................]   0% 30/100000, 7.5/s, ETA 3:42:09, 3 failed');
  assert.strictEqual(progressLine(0, 10, 0, 0, 80), '[....................]   0% 0/10, 0.0/s, ETA --:--');
  assert.strictEqual(progressLine(10, 10, 0, 0.5, 80), '[####################] 100% 10/10, 20.0/s, done');
});
