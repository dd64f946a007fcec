'use strict';
// The playground in a real browser: `barsmith serve` on a free loopback port, Chromium typing data for several
// symbologies, screenshots of the symbol read back with zxing-wasm, and errors shown next to their fields.
const test = require('node:test');
const assert = require('node:assert');
const path = require('node:path');
const { spawn } = require('node:child_process');
const { readFileSync } = require('node:fs');
const { launch } = require('../tools/browser');
const { parseArgs } = require('../src/binding/serve');

const readerPath = require.resolve('zxing-wasm/reader');
const { readBarcodesFromImageFile, setZXingModuleOverrides } = require(readerPath);
setZXingModuleOverrides({
  wasmBinary: readFileSync(readerPath.replace(/cjs\/reader\/index\.js$/, 'reader/zxing_reader.wasm')),
});

const SERVE = [path.join(__dirname, '..', 'bin', 'barsmith.js'), 'serve'];

// Starts `barsmith serve --port 0` and resolves with its URL, read from its first line of output.
function startServe() {
  const child = spawn(process.execPath, [...SERVE, '--port', '0'], { stdio: ['ignore', 'pipe', 'inherit'] });
  return new Promise((resolve, reject) => {
    let out = '';
    child.once('error', reject);
    child.once('exit', (code) => reject(new Error(`barsmith serve exited with ${code}: ${out}`)));
    child.stdout.on('data', (d) => {
      out += d;
      const m = /http:\/\/127\.0\.0\.1:\d+\//.exec(out);
      if (m) resolve({ child, url: m[0] });
    });
  });
}

// A checkout whose node_modules lack the dev dependencies skips the browser tests, as the types tests do;
// CI never skips them.
let skip = false;
try {
  require.resolve('puppeteer-core');
} catch {
  if (!process.env.CI) skip = 'puppeteer-core not installed (npm install)';
}

let serve;
let browser;
let page;
test.before(async () => {
  serve = await startServe();
  if (skip) return;
  browser = await launch();
  page = await browser.browser.newPage();
  await page.setViewport({ width: 1200, height: 900, deviceScaleFactor: 1 });
  await page.goto(serve.url);
});
test.after(async () => {
  if (browser) await browser.close();
  if (serve) {
    serve.child.removeAllListeners('exit');
    serve.child.kill();
  }
});

// Replaces a field's value by typing, as a person would.
async function typeInto(selector, text) {
  await page.$eval(selector, (el) => { el.value = ''; });
  await page.type(selector, text);
}

// Waits until the symbol for `text` is shown, and reads it from a screenshot of the preview.
async function readShown(text) {
  await page.waitForFunction((t) => {
    const img = document.getElementById('symbol');
    return img.dataset.state === 'ready' && img.dataset.text === t && img.complete && img.naturalWidth > 0;
  }, { timeout: 15000 }, text);
  const shot = await (await page.$('#preview')).screenshot();
  return readBarcodesFromImageFile(new Blob([shot]), { tryHarder: true });
}

test('typed data of several symbologies shows a symbol that reads back', { skip }, async () => {
  const cases = [
    // [symbology, data typed, format read, text read, a field of its own, a field it lacks]
    ['qrcode', 'Typed into the playground', 'QRCode', 'Typed into the playground', 'eccLevel', 'showText'],
    ['datamatrix', 'Data Matrix 42', 'DataMatrix', 'Data Matrix 42', 'shape', 'eccLevel'],
    ['code128', 'CODE-128 typed', 'Code128', 'CODE-128 typed', 'showText', 'eccLevel'],
    ['pdf417', 'PDF417 in a browser', 'PDF417', 'PDF417 in a browser', 'columns', 'showText'],
    ['aztec', 'Aztec, typed', 'Aztec', 'Aztec, typed', 'version', 'showText'],
    ['ean13', '590123412345', 'EAN-13', '5901234123457', 'addonGap', 'eccLevel'],
  ];
  for (const [symbology, typed, format, text, has, lacks] of cases) {
    await page.select('#opt-symbology', symbology);
    assert.ok(await page.$(`#opt-${has}`), `${symbology} shows ${has}`);
    assert.strictEqual(await page.$(`#opt-${lacks}`), null, `${symbology} hides ${lacks}`);
    await typeInto('#opt-text', typed);
    const found = await readShown(typed);
    assert.deepStrictEqual(found.map((f) => [f.format, f.text]), [[format, text]], symbology);
  }
});

test('an option set in the form reaches the symbol, and the downloads carry the same request', { skip }, async () => {
  await page.select('#opt-symbology', 'qrcode');
  await page.select('#opt-eccLevel', 'H');
  await typeInto('#opt-text', 'High level');
  const [found] = await readShown('High level');
  assert.strictEqual(found.text, 'High level');
  assert.strictEqual(found.eccLevel, 'H');
  assert.match(await page.$eval('#request-url', (el) => el.textContent), /[?&]eccLevel=H(&|$)/);
  const png = await page.$eval('#download-png', async (a) => {
    const res = await fetch(a.href);
    return { name: a.download, type: res.headers.get('content-type'), bytes: [...new Uint8Array(await res.arrayBuffer())] };
  });
  assert.strictEqual(png.name, 'qrcode.png');
  assert.strictEqual(png.type, 'image/png');
  const [read] = await readBarcodesFromImageFile(new Blob([Uint8Array.from(png.bytes)]), { tryHarder: true });
  assert.strictEqual(read.text, 'High level');
  // The snippets make the same symbol: the JavaScript call here, the command line through the CLI.
  const js = await page.$eval('#snippet-js', (el) => el.textContent);
  const cli = await page.$eval('#snippet-cli', (el) => el.textContent);
  assert.strictEqual(js, 'const svg = barsmith.toSVG({ symbology: "qrcode", text: "High level", eccLevel: "H", scale: 2 });');
  assert.strictEqual(cli, 'barsmith qrcode \'High level\' --ecc-level H --scale 2 -o qrcode.svg');
  const svg = require('node:child_process').execFileSync(process.execPath, [SERVE[0], 'qrcode', 'High level',
    '--ecc-level', 'H', '--scale', '2']).toString();
  assert.strictEqual(svg, require('..').toSVG({ symbology: 'qrcode', text: 'High level', eccLevel: 'H', scale: 2 }));
});

test('a bad input shows its message next to its field', { skip }, async () => {
  await page.select('#opt-symbology', 'ean13');
  await typeInto('#opt-text', 'abc');
  await page.waitForFunction(() => /Invalid characters in data/.test(document.getElementById('err-text').textContent),
    { timeout: 15000 });
  assert.strictEqual(await page.$eval('#opt-text', (el) => el.getAttribute('aria-invalid')), 'true');
  assert.strictEqual(await page.$eval('#symbol', (img) => img.dataset.state), 'error');

  await typeInto('#opt-text', '590123412345');
  await typeInto('#opt-scale', '500');
  await page.waitForFunction(() => /"scale" must be a number from 0.01 to 100, got 500/.test(
    document.getElementById('err-scale').textContent), { timeout: 15000 });
  assert.strictEqual(await page.$eval('#err-text', (el) => el.textContent), '');

  await typeInto('#opt-scale', '2');
  const found = await readShown('590123412345');
  assert.strictEqual(found[0].text, '5901234123457');
  assert.strictEqual(await page.$eval('#err-scale', (el) => el.textContent), '');
});

test('the preview fits, zooms, shows the size, and starts afresh for another symbology', { skip }, async () => {
  await page.select('#opt-symbology', 'qrcode');
  await typeInto('#opt-text', 'Size and zoom');
  await typeInto('#opt-scale', '40');
  await readShown('Size and zoom');
  const box = (sel) => page.$eval(sel, (el) => { const r = el.getBoundingClientRect(); return [r.width, r.height]; });
  const [pw] = await box('#preview');
  const [iw] = await box('#symbol');
  assert.ok(iw <= pw, `fit: ${iw} <= ${pw}`);
  const natural = await page.$eval('#symbol', (img) => img.naturalWidth);
  assert.ok(natural > pw, 'the symbol is larger than the area');
  await page.select('#zoom', '2');
  assert.strictEqual((await box('#symbol'))[0], natural * 2);
  await page.select('#zoom', 'fit');
  await typeInto('#opt-scale', '2');
  await readShown('Size and zoom');
  const m = require('..').toMatrix({ symbology: 'qrcode', text: 'Size and zoom' });
  const image = require('..').toImage({ symbology: 'qrcode', text: 'Size and zoom', scale: 2 });
  await typeInto('#size-dpi', '254');
  await page.waitForFunction(() => /mm/.test(document.getElementById('size').textContent));
  assert.strictEqual(await page.$eval('#size', (el) => el.textContent), `${m.width} × ${m.height} modules · ` +
    `${image.width} × ${image.height} px · ${(image.width / 10).toFixed(1)} × ${(image.height / 10).toFixed(1)} mm at 254 dpi`);
  // Another symbology: the old symbol goes at once.
  const states = await page.evaluate(() => {
    const img = document.getElementById('symbol');
    const select = document.getElementById('opt-symbology');
    select.value = 'code128';
    select.dispatchEvent(new Event('change'));
    return [img.dataset.text, img.getAttribute('src') === null || img.dataset.state !== 'ready'];
  });
  assert.deepStrictEqual(states, [null, true]);
  await page.$eval('#size-dpi', (el) => { el.value = ''; });
});

test('help is visible, dot size shows only with dots, and the symbology box holds the longest name', { skip }, async () => {
  await page.select('#opt-symbology', 'qrcode');
  for (const name of ['scale', 'whitespace', 'foreground', 'rotate', 'eccLevel']) {
    const doc = await page.$eval(`#opt-${name}`, (el) => el.closest('.field').querySelector('.doc').textContent);
    const visible = await page.$eval(`#opt-${name}`, (el) => el.closest('.field').querySelector('.doc').offsetHeight > 0);
    assert.ok(doc.length > 5 && visible, name);
  }
  const dotSizeShown = () => page.$eval('#opt-dotSize', (el) => !el.closest('.field').hidden && el.offsetHeight > 0);
  assert.strictEqual(await dotSizeShown(), false);
  await page.click('#opt-dots');
  assert.strictEqual(await dotSizeShown(), true);
  await page.click('#opt-dots');
  assert.strictEqual(await dotSizeShown(), false);
  const fits = await page.$eval('#opt-symbology', (select) => {
    const ctx = document.createElement('canvas').getContext('2d');
    ctx.font = getComputedStyle(select).font;
    const widest = Math.max(...[...select.options].map((o) => ctx.measureText(o.text).width));
    return [select.clientWidth, widest];
  });
  assert.ok(fits[0] >= fits[1], `${fits[0]} >= ${fits[1]}`);
});

test('the same page works from a static server, with no barsmith process behind it', { skip }, async () => {
  const { createStaticServer } = require('../tools/static-server');
  const server = createStaticServer(path.join(__dirname, '..'));
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const other = await browser.browser.newPage();
  try {
    await other.goto(`http://127.0.0.1:${server.address().port}/docs/playground/`);
    const saved = page;
    page = other;
    try {
      await other.select('#opt-symbology', 'datamatrix');
      await typeInto('#opt-text', 'Static page');
      const found = await readShown('Static page');
      assert.deepStrictEqual(found.map((f) => [f.format, f.text]), [['DataMatrix', 'Static page']]);
    } finally {
      page = saved;
    }
    assert.match(await other.$eval('#request-url', (el) => el.textContent), /^http:\/\/127\.0\.0\.1:8080\/barcode\?/);
  } finally {
    await other.close();
    server.close();
  }
});

test('serve takes --port and --host, binds to 127.0.0.1 by default and refuses anything else', () => {
  const cases = [
    [[], { port: 8080, host: '127.0.0.1' }],
    [['--port', '0'], { port: 0, host: '127.0.0.1' }],
    [['--port=9000', '--host', '0.0.0.0'], { port: 9000, host: '0.0.0.0' }],
    [['--host=::1'], { port: 8080, host: '::1' }],
    [['--help'], { help: true }],
    [['--port', '70000'], /--port must be 0 to 65535/],
    [['--port', 'x'], /--port must be 0 to 65535/],
    [['--port'], /--port needs a value/],
    [['--host='], /--host must not be empty/],
    [['--verbose'], /unknown argument "--verbose"/],
  ];
  for (const [args, expected] of cases) {
    if (expected instanceof RegExp) assert.throws(() => parseArgs(args), expected, args.join(' '));
    else assert.deepStrictEqual(parseArgs(args), expected, args.join(' '));
  }
});

test('the page offers every symbology, each with an example that the server turns into a symbol', async () => {
  const list = await (await fetch(`${serve.url}symbologies.json`)).json();
  assert.deepStrictEqual(list.map((s) => s.name), require('..').symbologies().map((s) => s.name));
  const failed = [];
  for (const s of list) {
    const res = await fetch(`${serve.url}barcode?${new URLSearchParams({ symbology: s.name, ...s.sample })}`);
    const body = res.ok ? '' : (await res.json()).error;
    if (!res.ok) failed.push(`${s.name}: ${body}`);
    for (const o of s.options) if (!o.doc || !o.kind) failed.push(`${s.name}: option ${o.name} lacks a kind or doc`);
  }
  assert.deepStrictEqual(failed, []);
});

test('the quiet zone control: the standard zone by default, none or a number of modules on request', { skip }, async () => {
  await page.select('#opt-symbology', 'datamatrix');
  await typeInto('#opt-text', 'Quiet zone');
  await readShown('Quiet zone');
  assert.strictEqual(await page.$eval('#opt-quietZone', (el) => el.value), 'true');
  assert.doesNotMatch(await page.$eval('#request-url', (el) => el.textContent), /quietZone/);
  const widthWith = async (value) => {
    await page.select('#opt-quietZone', value);
    await page.waitForFunction((v) => {
      const img = document.getElementById('symbol');
      const url = document.getElementById('request-url').textContent;
      return img.dataset.state === 'ready' && img.complete && img.naturalWidth > 0 &&
        (v === 'true' ? !/quietZone=/.test(url) : url.includes(`quietZone=${v}`));
    }, { timeout: 15000 }, value);
    return page.$eval('#symbol', (img) => img.naturalWidth);
  };
  const none = await widthWith('false'), four = await widthWith('4'), standard = await widthWith('true');
  // Data Matrix's standard zone is 1 module: four modules a side add four times as much.
  assert.ok(standard > none, `${standard} > ${none}`);
  assert.strictEqual(four - none, 4 * (standard - none));
});
