#!/usr/bin/env node
'use strict';
// barsmith on the command line: one symbol from an argument or standard input, or a batch of them from a
// CSV or JSON Lines file spread over worker threads. Exit codes: 0 success, 1 a symbol failed, 2 bad usage.
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { parseArgs } = require('node:util');
const barsmith = require('..');
const { parseArgsOptions, optionsFromFlags, findSymbology, kinds, kebab, isFlag, UsageError } = require('./options');

const STDOUT_FORMATS = ['svg', 'eps', 'png', 'txt'];

// One line per option flag: the flag, then what it means (for the symbologies' own options, which take it).
function optionLines() {
  const { common } = require('../src/binding/options');
  const { table } = require('../src/binding/symbologies');
  const lines = [...kinds.keys()].map((name) => {
    const flag = `--${kebab(name)}${isFlag(name) ? `, --no-${kebab(name)}` : ' VALUE'}`;
    let text;
    if (common[name]) {
      text = common[name][common[name].length - 1];
    } else {
      const users = table.filter(([, , , options = {}]) => options[name]);
      const names = users.map(([, n]) => n);
      text = `${users[0][3][name].doc} (${names.length > 3 ? `${names.slice(0, 3).join(', ')}, ...` : names.join(', ')})`;
    }
    return [flag, text];
  });
  const width = Math.max(...lines.map(([f]) => f.length));
  return lines.map(([f, t]) => `  ${f.padEnd(width)}  ${t}`).join('\n');
}

const HELP = `Usage:
  barsmith SYMBOLOGY [TEXT] [OPTIONS] [-o FILE]
  barsmith --batch FILE.csv|FILE.jsonl --out-dir DIR [--jobs N] [SYMBOLOGY] [OPTIONS]
  barsmith --list | --help | -V
  barsmith serve [--port N] [--host H]   (the HTTP playground; barsmith serve --help)

Makes a barcode symbol. TEXT is read from standard input when it is not given. With -o the
file's extension picks the format (svg, eps, png, bmp, pcx, gif, tif, emf, txt); without it the
symbol goes to standard output as --format (svg, eps, png or txt; default svg).

Examples:
  barsmith qrcode "Hello" -o hello.png
  barsmith qrcode --scale 3 --ecc-level 4 -o hello.svg < message.txt
  barsmith code128 "ABC-123" --no-show-text --format png > label.png
  barsmith --batch labels.csv --out-dir out/ --jobs 8

Batch mode: one symbol a row. CSV files have a header row; JSON Lines files one object a line.
Columns or keys: symbology, text, file (the output name, inside --out-dir) and any option below
(ecc-level or eccLevel). Flags given on the command line are the defaults of every row; a
SYMBOLOGY argument is the default symbology. Rows without a file are named row-N.FORMAT
(--format, default png). Failed rows are listed at the end.

General:
  -o, --output FILE     write the symbol to FILE
  -f, --format FORMAT   format for standard output or unnamed batch rows
      --binary          take standard input as bytes, not as UTF-8 text
  -b, --batch FILE      batch mode
  -d, --out-dir DIR     folder of the batch's files (created if missing; default .)
  -j, --jobs N          worker threads for batch mode (default: the number of cores, ${os.availableParallelism()})
  -l, --list            list the symbologies
  -h, --help            show this text
  -V                    show the version of barsmith (--version VALUE is a symbol version)

Options (see --list for which symbology takes which):
${optionLines()}
`;

function parse(argv) {
  try {
    return parseArgs({
      args: argv,
      allowPositionals: true,
      options: {
        output: { type: 'string', short: 'o' },
        format: { type: 'string', short: 'f' },
        binary: { type: 'boolean' },
        batch: { type: 'string', short: 'b' },
        'out-dir': { type: 'string', short: 'd' },
        jobs: { type: 'string', short: 'j' },
        list: { type: 'boolean', short: 'l' },
        help: { type: 'boolean', short: 'h' },
        'program-version': { type: 'boolean', short: 'V' },
        ...parseArgsOptions(),
      },
    });
  } catch (e) {
    throw new UsageError(e.message);
  }
}

function list() {
  const rows = barsmith.symbologies().map((s) => [String(s.id), s.name, s.display,
    s.options.map(kebab).join(' ')]);
  const width = [0, 1, 2].map((i) => Math.max(...rows.map((r) => r[i].length)));
  for (const r of rows) {
    process.stdout.write(`${r[0].padStart(width[0])}  ${r[1].padEnd(width[1])}  ${r[2].padEnd(width[2])}  ${r[3]}`
      .trimEnd() + '\n');
  }
}

function readStdin(binary) {
  if (process.stdin.isTTY) throw new UsageError('no text: give it as an argument or on standard input');
  const data = fs.readFileSync(0);
  if (binary) return data;
  // One trailing line end, as echo and editors add it, is not part of the text.
  return data.toString('utf8').replace(/\r?\n$/, '');
}

function single(values, positionals) {
  if (positionals.length < 1) throw new UsageError('no symbology given (see barsmith --list)');
  if (positionals.length > 2) throw new UsageError(`too many arguments: ${positionals.slice(2).join(' ')}`);
  const entry = findSymbology(positionals[0]);
  if (!entry) throw new UsageError(`unknown symbology "${positionals[0]}" (see barsmith --list)`);
  const text = positionals.length > 1 ? positionals[1] : readStdin(values.binary);
  const options = { symbology: entry.id, text, ...optionsFromFlags(values, entry) };
  options.onWarning = (w) => process.stderr.write(`barsmith: ${w.message}\n`);
  if (values.output) {
    barsmith.toFile(options, values.output);
    return;
  }
  const format = (values.format || 'svg').toLowerCase();
  if (!STDOUT_FORMATS.includes(format)) {
    throw new UsageError(`--format must be one of ${STDOUT_FORMATS.join(', ')} for standard output`);
  }
  let out;
  if (format === 'svg') out = barsmith.toSVG(options);
  else if (format === 'eps') out = barsmith.toEPS(options);
  else if (format === 'png') out = barsmith.toPNG(options);
  else out = dump(barsmith.toMatrix(options));
  process.stdout.write(out);
}

// The module matrix as the library's TXT files have it: a row a line, four modules a hexadecimal digit
// (first module the high bit), a blank after every second digit.
function dump(matrix) {
  return matrix.rows.map((row) => {
    let digits = '';
    for (let c = 0; c < row.length; c += 4) {
      let v = 0;
      for (let k = 0; k < 4; k++) v = (v << 1) | (row[c + k] ? 1 : 0);
      digits += v.toString(16).toUpperCase();
    }
    return digits.replace(/(..)(?=.)/g, '$1 ');
  }).join('\n') + '\n';
}

function main(argv) {
  if (argv[0] === 'serve') return require('../src/binding/serve').main(argv.slice(1));
  const { values, positionals } = parse(argv);
  if (values.help) return process.stdout.write(HELP);
  if (values['program-version']) return process.stdout.write(`barsmith ${require('../package.json').version} (library ${barsmith.version()})\n`);
  if (values.list) return list();
  if (values.batch !== undefined) return require('./batch').run(values, positionals);
  for (const name of ['out-dir', 'jobs']) {
    if (values[name] !== undefined) throw new UsageError(`--${name} belongs to batch mode (--batch FILE)`);
  }
  return single(values, positionals);
}

function report(e) {
  if (e instanceof UsageError || e instanceof TypeError) {
    process.stderr.write(`barsmith: ${e.message.replace(/^barsmith: /, '')}\nTry barsmith --help.\n`);
    process.exitCode = 2;
  } else if (e instanceof barsmith.BarsmithError) {
    process.stderr.write(`barsmith: ${e.message}\n`);
    process.exitCode = 1;
  } else {
    process.stderr.write(`barsmith: ${e && e.message ? e.message : e}\n`);
    process.exitCode = 1;
  }
}

if (require.main === module) {
  try {
    const r = main(process.argv.slice(2));
    if (typeof r === 'number' && r) process.exitCode = r;
    if (r && typeof r.then === 'function') r.then((code) => { if (code) process.exitCode = code; }, report);
  } catch (e) {
    report(e);
  }
}

module.exports = { main, UsageError };
