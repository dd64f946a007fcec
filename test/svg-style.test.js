'use strict';
// The two SVG styles: one path per colour (the default of toSVG) and a rect per bar (createStream's
// document) draw the same picture, through rsvg-convert and in Chromium.
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const barsmith = require('..');
const { tempDir, rgbaOf, svgToPng } = require('./helpers');
const { launch } = require('../tools/browser');

const { toSVG, createStream } = barsmith;
const url = 'https://example.com/products/item?id=1234567890';

// Bars and text, modules, stacked rows with boundary bars and a box, hexagons and rings, dots, Ultracode
// colours, colours with alpha, rotated text, bold and small text, and scales that give fractions.
const cases = [
  { symbology: 'code128', text: 'barsmith-0123456789' },
  { symbology: 'ean13', text: '501234567890+12', boldText: true },
  { symbology: 'upca', text: '01234567890', rotate: 90 },
  { symbology: 'qrcode', text: url, eccLevel: 'L' },
  { symbology: 'datamatrix', text: 'barsmith', scale: 3, rotate: 180 },
  { symbology: 'pdf417', text: 'bound rows', bind: true, box: true, border: 2, whitespace: 3 },
  { symbology: 'codablock-f', text: 'Codablock F rows of text', bind: true, border: 1 },
  { symbology: 'maxicode', text: 'MaxiCode hexagons' },
  { symbology: 'maxicode', text: 'turned', rotate: 270, foreground: '#20406080' },
  { symbology: 'ultracode', text: 'Ultracode colours', scale: 2 },
  { symbology: 'qrcode', text: 'dots', dots: true, scale: 2 },
  { symbology: 'dotcode', text: 'DotCode 123', scale: 2 },
  { symbology: 'datamatrix', text: 'alpha', foreground: '#11223380', background: '#ffffff40', scale: 2 },
  { symbology: 'code39', text: 'HALF', scale: 0.5, smallText: true },
  { symbology: 'aztec', text: 'aztec', background: '#ffeecc00', foreground: '#336699', scale: 1.5 },
  { symbology: 'databar-expanded', text: '[01]98898765432106', gs1: true, caption: 'x' },
];

const both = (options) => [toSVG(options), toSVG({ ...options, svgStyle: 'rects' })];

test('the rects style is the document createStream writes', () => {
  const svg = toSVG({ symbology: 'code128', text: 'barsmith', svgStyle: 'rects' });
  const r = createStream('barsmith', 20, 0, 0, 0, 8, 'ffffff', '000000', 'out.svg', 1, -1, -1, -1, 1, '', 1, 0, '', 0,
    0.8);
  assert.strictEqual(svg, r.encodedData);
  assert.match(svg, /<rect x="/);
});

test('the paths style draws each colour as one path', () => {
  for (const options of cases) {
    const [paths] = both(options);
    assert.doesNotMatch(paths, /<rect x=/, JSON.stringify(options));
    const colours = (paths.match(/<path[^>]*fill="#[0-9a-f]{6}"[^>]*d="M/g) || []).length;
    const plain = (paths.match(/<path(?![^>]*fill=)[^>]* d="M[^"]*v/g) || []).length;
    // One path of bars in the foreground, one per Ultracode colour (hexagons are paths of their own).
    assert.ok(plain <= 1, JSON.stringify(options));
    if (options.symbology !== 'ultracode') assert.strictEqual(colours, 0, JSON.stringify(options));
  }
  // Whole coordinates are written as integers.
  assert.match(toSVG({ symbology: 'qrcode', text: url }), /^<svg[^>]*>\n<rect width="58" height="58" fill="#FFFFFF"\/>\n<path d="M0 0v2h14v-2/);
});

test('a QR Code of a URL takes under 2 KB in the paths style, a sixth of the rects style', () => {
  const [paths, rects] = both({ symbology: 'qrcode', text: url, eccLevel: 'L' });
  assert.ok(paths.length <= 2048, `${paths.length} bytes`);
  assert.ok(paths.length * 5 < rects.length, `${paths.length} against ${rects.length} bytes`);
});

test('svgStyle takes paths or rects only', () => {
  assert.throws(() => toSVG({ symbology: 'code128', text: 'A', svgStyle: 'path' }),
    /option "svgStyle" must be 'paths' or 'rects', got "path"/);
  assert.strictEqual(toSVG({ symbology: 'code128', text: 'A', svgStyle: 'paths' }),
    toSVG({ symbology: 'code128', text: 'A' }));
});

test('both styles render to the same pixels through rsvg-convert', () => {
  const dir = tempDir();
  cases.forEach((options, i) => {
    const [paths, rects] = both(options);
    const a = path.join(dir, `${i}-paths.png`), b = path.join(dir, `${i}-rects.png`);
    svgToPng(paths, a);
    svgToPng(rects, b);
    const pa = rgbaOf(a), pb = rgbaOf(b);
    assert.deepStrictEqual([pa.width, pa.height], [pb.width, pb.height], JSON.stringify(options));
    assert.ok(pa.data.equals(pb.data), JSON.stringify(options));
  });
  fs.rmSync(dir, { recursive: true, force: true });
});

test('both styles render to the same pixels in Chromium', async () => {
  const { browser, close } = await launch();
  try {
    const page = await browser.newPage();
    await page.goto('about:blank');
    const docs = cases.map(both);
    // Each document drawn on a white canvas at its own size; the page compares the pixels.
    const results = await page.evaluate(async (pairs) => {
      const draw = async (svg) => {
        const img = new Image();
        img.src = `data:image/svg+xml;base64,${btoa(unescape(encodeURIComponent(svg)))}`;
        await img.decode();
        const canvas = document.createElement('canvas');
        canvas.width = img.naturalWidth;
        canvas.height = img.naturalHeight;
        const ctx = canvas.getContext('2d');
        ctx.fillStyle = '#fff';
        ctx.fillRect(0, 0, canvas.width, canvas.height);
        ctx.drawImage(img, 0, 0);
        return { w: canvas.width, h: canvas.height, data: ctx.getImageData(0, 0, canvas.width, canvas.height).data };
      };
      const out = [];
      for (const [paths, rects] of pairs) {
        const a = await draw(paths), b = await draw(rects);
        let differ = a.w !== b.w || a.h !== b.h ? -1 : 0;
        if (!differ) for (let i = 0; i < a.data.length; i++) if (a.data[i] !== b.data[i]) differ++;
        out.push({ size: [a.w, a.h], differ, ink: a.data.some((v) => v < 240) });
      }
      return out;
    }, docs);
    results.forEach((r, i) => {
      assert.strictEqual(r.differ, 0, `${JSON.stringify(cases[i])}: ${r.differ} bytes differ`);
      assert.ok(r.ink, `${JSON.stringify(cases[i])}: nothing drawn`);
    });
  } finally {
    await close();
  }
});
