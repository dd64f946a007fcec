#!/usr/bin/env node
'use strict';
// barsmith on the command line: one symbol from an argument or standard input, or a batch of them from a
// CSV or JSON Lines file spread over worker threads. Exit codes: 0 success, 1 a symbol failed, 2 bad usage.
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { parseArgs } = require('node:util');
const barsmith = require('..');
const {
  parseArgsOptions, optionsFromFlags, findSymbology, kinds, flagOf, isFlag, UsageError, didYouMean, unknownSymbology,
  inFlagNames,
} = require('./options');

const STDOUT_FORMATS = ['svg', 'eps', 'png', 'txt', 'utf8', 'ansi'];

// The program's own flags; every option flag follows.
const GENERAL = {
  output: { type: 'string', short: 'o' },
  format: { type: 'string', short: 't' },
  'format-f': { type: 'string', short: 'f' }, // -f, the earlier letter of --format
  'input-file': { type: 'string', short: 'r' },
  binary: { type: 'boolean' },
  batch: { type: 'string', short: 'b' },
  'out-dir': { type: 'string', short: 'd' },
  jobs: { type: 'string', short: 'j' },
  list: { type: 'boolean' },
  help: { type: 'boolean', short: 'h' },
  version: { type: 'boolean', short: 'V' },
};

// One line per option flag: the flag, then what it means (for the symbologies' own options, which take it).
function optionLines() {
  const { common } = require('../src/binding/options');
  const { table } = require('../src/binding/symbologies');
  const shorts = parseArgsOptions();
  const lines = [...kinds.keys()].map((name) => {
    const long = flagOf(name);
    const short = shorts[long].short ? `-${shorts[long].short}, ` : '    ';
    const flag = `${short}--${long}${isFlag(name) ? `, --no-${long}` : ' VALUE'}`;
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
  barsmith --list | --help | --version
  barsmith serve [--port N] [--host H]   (the HTTP playground; barsmith serve --help)

Makes a barcode symbol, with the standard quiet zone of its symbology around it (-m N for N
modules, -m false for none). TEXT is read from -r FILE or standard input when it is not given.
With -o the file's extension picks the format (svg, eps, png, bmp, pcx, gif, tif, emf, txt);
without it, or with -o -, the symbol goes to standard output as --format: svg (the default),
eps, png, txt (the modules in hexadecimal), or utf8 and ansi to draw it in the terminal.

Examples:
  barsmith qrcode "Hello" -o hello.png
  barsmith qrcode "Hello" -t utf8
  barsmith qrcode -s 3 -l H -o hello.svg < message.txt
  barsmith code128 "ABC-123" --no-show-text -t png -o - > label.png
  barsmith --batch labels.csv --out-dir out/ --jobs 8

Batch mode: one symbol a row. CSV files have a header row; JSON Lines files one object a line.
Columns or keys: symbology, text, file or output (the output name, inside --out-dir; folders in
it are made) and any option below (ecc-level or eccLevel). Flags given on the command line are
the defaults of every row; a SYMBOLOGY argument is the default symbology. Rows without a file
are named row-N.FORMAT (--format, default png). Two rows naming the same file, and malformed
rows, fail; the others are written. Failed rows are listed at the end.

General:
  -o, --output FILE     write the symbol to FILE (- for standard output)
  -t, --format FORMAT   format for standard output or unnamed batch rows (also -f)
  -r, --input-file FILE read the text from FILE
      --binary          take the text as bytes, not as UTF-8 text
  -b, --batch FILE      batch mode
  -d, --out-dir DIR     folder of the batch's files (created if missing; default .)
  -j, --jobs N          worker threads for batch mode (default: the number of cores, ${os.availableParallelism()})
      --list            list the symbologies
  -h, --help            show this text
  -V, --version         show the version of barsmith (-v, --symbol-version sets a symbol's version)

Options (see --list for which symbology takes which):
${optionLines()}
`;

let flagOptions;
function allFlags() {
  if (!flagOptions) flagOptions = { ...GENERAL, ...parseArgsOptions() };
  return flagOptions;
}

// The parser's complaint in our words: the flag as it was typed, and the closest known flags.
function usageOf(e) {
  const options = allFlags();
  const longs = Object.keys(options).filter((f) => f !== 'format-f');
  const unknown = /^Unknown option '([^']+)'/.exec(e.message);
  if (unknown) {
    const flag = unknown[1];
    const word = flag.replace(/^-+/, '');
    const hint = flag.startsWith('--') ? didYouMean(word, longs, '--') :
      didYouMean(word, longs.filter((l) => word.length > 1 && l.startsWith(word[0])), '--');
    return new UsageError(`unknown option ${flag}${hint}`);
  }
  const missing = /^Option '(?:-(\w), )?--([\w-]+)/.exec(e.message);
  if (missing && e.code === 'ERR_PARSE_ARGS_INVALID_OPTION_VALUE') {
    const flag = missing[2] === 'format-f' ? 'format' : missing[2];
    return new UsageError(`${missing[1] ? `-${missing[1]}, ` : ''}--${flag} needs a value` +
      `${options[missing[2]].type === 'boolean' ? '' : ''}`);
  }
  return new UsageError(e.message);
}

function parse(argv) {
  let parsed;
  try {
    parsed = parseArgs({ args: argv, allowPositionals: true, options: allFlags() });
  } catch (e) {
    throw usageOf(e);
  }
  const { values } = parsed;
  if (values['format-f'] !== undefined) {
    if (values.format === undefined) values.format = values['format-f'];
    delete values['format-f'];
  }
  return parsed;
}

function list() {
  const rows = barsmith.symbologies().map((s) => [String(s.id), s.name, s.display,
    s.options.map(flagOf).join(' ')]);
  const width = [0, 1, 2].map((i) => Math.max(...rows.map((r) => r[i].length)));
  for (const r of rows) {
    process.stdout.write(`${r[0].padStart(width[0])}  ${r[1].padEnd(width[1])}  ${r[2].padEnd(width[2])}  ${r[3]}`
      .trimEnd() + '\n');
  }
}

function readText(binary, file) {
  let data;
  if (file !== undefined) {
    try {
      data = fs.readFileSync(file);
    } catch (e) {
      throw new UsageError(`cannot read the input file: ${e.message}`);
    }
  } else {
    if (process.stdin.isTTY) throw new UsageError('no text: give it as an argument, with -r FILE or on standard input');
    data = fs.readFileSync(0);
  }
  if (binary) return data;
  // One trailing line end, as echo and editors add it, is not part of the text.
  return data.toString('utf8').replace(/\r?\n$/, '');
}

function single(values, positionals) {
  if (positionals.length < 1) throw new UsageError('no symbology given (see barsmith --list)');
  if (positionals.length > 2) throw new UsageError(`too many arguments: ${positionals.slice(2).join(' ')}`);
  const entry = findSymbology(positionals[0]);
  if (!entry) throw unknownSymbology(positionals[0]);
  if (positionals.length > 1 && values['input-file'] !== undefined) {
    throw new UsageError('give the text as an argument or with --input-file, not both');
  }
  const text = positionals.length > 1 ? positionals[1] : readText(values.binary, values['input-file']);
  const options = { symbology: entry.id, text, ...optionsFromFlags(values, entry) };
  options.onWarning = (w) => process.stderr.write(`barsmith: ${w.message}\n`);
  if (values.output !== undefined && values.output !== '-') {
    barsmith.toFile(options, values.output);
    return;
  }
  const format = (values.format || 'svg').toLowerCase();
  if (!STDOUT_FORMATS.includes(format)) {
    throw new UsageError(`--format must be one of ${STDOUT_FORMATS.join(', ')} for standard output` +
      `${didYouMean(format, STDOUT_FORMATS)}`);
  }
  let out;
  if (format === 'svg') out = barsmith.toSVG(options);
  else if (format === 'eps') out = barsmith.toEPS(options);
  else if (format === 'png') out = barsmith.toPNG(options);
  else if (format === 'txt') out = dump(barsmith.toMatrix(options));
  else out = terminal(options, format === 'ansi');
  process.stdout.write(out);
}

// The symbol drawn with half blocks, two pixel rows a line, one pixel a module (the text left out: a
// bitmap font at one pixel a module cannot be read). utf8 draws the light modules in the terminal's
// text colour, as qrencode -t UTF8 does, for the light-on-dark terminals most people use; ansi sets both
// colours, so that it reads on any terminal.
function terminal(options, ansi) {
  const image = barsmith.toImage({ showText: false, ...options, scale: 0.5 });
  const { width, height, data } = image;
  const light = (x, y) => y >= height || data[(y * width + x) * 4] >= 128;
  const lines = [];
  for (let y = 0; y < height; y += 2) {
    let line = '';
    for (let x = 0; x < width; x++) {
      const top = light(x, y), bottom = light(x, y + 1);
      if (ansi) line += `\x1b[${top ? 97 : 30};${bottom ? 107 : 40}m\u2580`;
      else line += top ? (bottom ? '\u2588' : '\u2580') : bottom ? '\u2584' : ' ';
    }
    lines.push(ansi ? `${line}\x1b[0m` : line);
  }
  return `${lines.join('\n')}\n`;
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
  if (values.version) return process.stdout.write(`barsmith ${require('../package.json').version} (library ${barsmith.version()})\n`);
  if (values.list) return list();
  if (values.batch !== undefined) return require('./batch').run(values, positionals);
  for (const name of ['out-dir', 'jobs']) {
    if (values[name] !== undefined) throw new UsageError(`--${name} belongs to batch mode (--batch FILE)`);
  }
  return single(values, positionals);
}

function report(e) {
  if (e instanceof UsageError || e instanceof TypeError) {
    process.stderr.write(`barsmith: ${inFlagNames(e.message.replace(/^barsmith: /, ''))}\nTry barsmith --help.\n`);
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
  // A reader that stops early (barsmith --list | head) ends the program quietly.
  process.stdout.on('error', (e) => {
    if (e.code !== 'EPIPE') throw e;
    process.exit(0);
  });
  try {
    const r = main(process.argv.slice(2));
    if (typeof r === 'number' && r) process.exitCode = r;
    if (r && typeof r.then === 'function') r.then((code) => { if (code) process.exitCode = code; }, report);
  } catch (e) {
    report(e);
  }
}

module.exports = { main, UsageError };
