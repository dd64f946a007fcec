// Reads a binary PGM (P5) with the zxing-wasm reader and prints one JSON line per symbol found:
// {"format": ..., "text": ..., "bytes": [..]}. Usage: node tools/zxing-wasm-read.mjs FILE [FORMATS]
// FORMATS is a comma list such as "rMQRCode" or "DataMatrix"; the wasm binary is loaded from
// node_modules, never fetched.
// Batch form: node tools/zxing-wasm-read.mjs --batch FORMATS FILE... prints one JSON line per file,
// {"file": ..., "results": [{"format", "text", "bytes"}, ...]}, so one process reads many images.
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { readBarcodesFromImageData, setZXingModuleOverrides } from 'zxing-wasm/reader';

const require = createRequire(import.meta.url);
const wasmPath = require.resolve('zxing-wasm/reader').replace(/cjs\/reader\/index\.js$/, 'reader/zxing_reader.wasm');
setZXingModuleOverrides({ wasmBinary: readFileSync(wasmPath) });

function readPgm(path) {
  const buf = readFileSync(path);
  let pos = 0;
  const fields = [];
  while (fields.length < 4) {
    while (buf[pos] === 0x20 || buf[pos] === 0x0a || buf[pos] === 0x0d || buf[pos] === 0x09) pos++;
    let start = pos;
    while (buf[pos] !== 0x20 && buf[pos] !== 0x0a && buf[pos] !== 0x0d && buf[pos] !== 0x09) pos++;
    fields.push(buf.subarray(start, pos).toString());
  }
  pos++;
  const [magic, w, h] = [fields[0], Number(fields[1]), Number(fields[2])];
  if (magic !== 'P5') throw new Error('not a binary PGM');
  const rgba = new Uint8ClampedArray(w * h * 4);
  for (let i = 0; i < w * h; i++) {
    const g = buf[pos + i];
    rgba[i * 4] = g;
    rgba[i * 4 + 1] = g;
    rgba[i * 4 + 2] = g;
    rgba[i * 4 + 3] = 255;
  }
  return { data: rgba, width: w, height: h, colorSpace: 'srgb' };
}

function optionsFor(formats) {
  const options = { tryHarder: true, maxNumberOfSymbols: 8 };
  if (formats) options.formats = formats.split(',');
  return options;
}

async function read(file, options) {
  const results = await readBarcodesFromImageData(readPgm(file), options);
  return results
    .filter((r) => r.isValid)
    .map((r) => ({ format: r.format, text: r.text, bytes: Array.from(r.bytes) }));
}

const args = process.argv.slice(2);
if (args[0] === '--batch') {
  const options = optionsFor(args[1]);
  for (const file of args.slice(2)) {
    let results = [];
    try {
      results = await read(file, options);
    } catch (e) {
      results = [];
    }
    console.log(JSON.stringify({ file, results }));
  }
} else {
  const [file, formats] = args;
  for (const r of await read(file, optionsFor(formats))) console.log(JSON.stringify(r));
}
