'use strict';
// barsmith/wasm in Chromium with no bundler: the ES module loaded from a local static server, in a page and
// in a module worker, makes symbols that are screenshotted and read back with zxing-wasm, and that equal the
// native module's.
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const zlib = require('node:zlib');
const { launch } = require('../tools/browser');
const { createStaticServer } = require('../tools/static-server');
const barsmith = require('..');

const readerPath = require.resolve('zxing-wasm/reader');
const { readBarcodesFromImageFile, setZXingModuleOverrides } = require(readerPath);
setZXingModuleOverrides({
  wasmBinary: fs.readFileSync(readerPath.replace(/cjs\/reader\/index\.js$/, 'reader/zxing_reader.wasm')),
});

const root = path.join(__dirname, '..');
let skip = fs.existsSync(path.join(root, 'wasm', 'barsmith.mjs')) ? false :
  'the WebAssembly engine is not built (npm run build:wasm)';
try {
  require.resolve('puppeteer-core');
} catch {
  if (!process.env.CI) skip = 'puppeteer-core not installed (npm install)';
}

// [options, format zxing-wasm reports, text it reads]; zxing-wasm has no Han Xin reader, so Han Xin is checked
// against the native module's pixels only (its modules are proven against bwip-js in hanxin-oracle.test.js).
const SYMBOLS = [
  [{ symbology: 'qrcode', text: 'QR Code from WebAssembly' }, 'QRCode', 'QR Code from WebAssembly'],
  [{ symbology: 'datamatrix', text: 'Data Matrix 2027' }, 'DataMatrix', 'Data Matrix 2027'],
  [{ symbology: 'code128', text: 'Code 128 wasm' }, 'Code128', 'Code 128 wasm'],
  [{ symbology: 'pdf417', text: 'PDF417 in Chromium' }, 'PDF417', 'PDF417 in Chromium'],
  [{ symbology: 'aztec', text: 'Aztec in a worker' }, 'Aztec', 'Aztec in a worker'],
  [{ symbology: 'maxicode', text: 'MaxiCode via wasm', scale: 2 }, 'MaxiCode', 'MaxiCode via wasm'],
  [{ symbology: 'databar', text: '0950110153000' }, 'DataBar', '09501101530003'],
  [{ symbology: 'hanxin', text: 'Han Xin wasm' }, null, null],
].map(([options, format, text]) => [{ scale: 3, ...options }, format, text]);

let server, base, browser;
test.before(async () => {
  if (skip) return;
  server = createStaticServer(root);
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  base = `http://127.0.0.1:${server.address().port}`;
  browser = await launch();
});
test.after(async () => {
  if (browser) await browser.close();
  if (server) server.close();
});

// The inflated scanlines and header chunks of a PNG.
function pngContent(bytes) {
  const buf = Buffer.from(bytes);
  const chunks = { idat: [] };
  for (let p = 8; p < buf.length; p += 12 + buf.readUInt32BE(p)) {
    const type = buf.subarray(p + 4, p + 8).toString('latin1');
    const data = buf.subarray(p + 8, p + 8 + buf.readUInt32BE(p));
    if (type === 'IDAT') chunks.idat.push(data);
    else chunks[type] = data.toString('hex');
  }
  chunks.idat = zlib.inflateSync(Buffer.concat(chunks.idat)).toString('hex');
  return chunks;
}

async function check(worker) {
  const page = await browser.browser.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  page.on('console', (m) => m.type() === 'error' && errors.push(m.text()));
  const query = new URLSearchParams({ symbols: JSON.stringify(SYMBOLS.map(([o]) => o)) });
  if (worker) query.set('worker', '1');
  await page.goto(`${base}/tools/wasm-page/index.html?${query}`);
  const made = await page.evaluate(() => window.result);
  assert.strictEqual(made.error, undefined, made.error);
  assert.deepStrictEqual(errors, []);
  for (const [i, [options, format, text]] of SYMBOLS.entries()) {
    const what = `${worker ? 'worker' : 'page'} ${options.symbology}`;
    assert.strictEqual(made[i].svg, barsmith.toSVG(options), what);
    assert.deepStrictEqual(pngContent(made[i].png), pngContent(barsmith.toPNG(options)), what);
    if (!format) continue;
    const shot = await (await page.$(`#sym-${i}`)).screenshot();
    const found = await readBarcodesFromImageFile(new Blob([shot]), { tryHarder: true, formats: [format] });
    assert.deepStrictEqual(found.map((f) => [f.format, f.text]), [[format, text]], what);
  }
  await page.close();
}

test('a page loads barsmith/wasm as an ES module and makes symbols that read back', { skip }, () => check(false));

test('a module worker loads barsmith/wasm and makes the same symbols', { skip }, () => check(true));
