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
const http = require('node:http');
const { execFileSync } = require('node:child_process');
const { createHandler } = require('../http');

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
  const svg = toSVG({ symbology: 'code128', text: 'barsmith', svgStyle: 'rects', quietZone: false });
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
  assert.match(toSVG({ symbology: 'qrcode', text: url, quietZone: false }), /^<svg[^>]*>\n<rect width="58" height="58" fill="#FFFFFF"\/>\n<path d="M0 0v2h14v-2/);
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

// Hundredths of a unit, exact for the two-decimal numbers of both documents.
const units = (text) => Math.round(Number(text) * 100);

// Circles, as "x y r colour", the same way in both styles.
const circles = (svg) => [...svg.matchAll(/<circle cx="([-\d.]+)" cy="([-\d.]+)" r="([-\d.]+)"(?: fill="#(\w+)")?/g)]
  .map((m) => [units(m[1]), units(m[2]), units(m[3]), m[4] || ''].join(' '));

// The bars of a rects document as "x y width height colour" (the background rect, written with whole
// numbers, left out), its hexagons as their corner lists and its circles.
function rectsShapes(svg) {
  const bars = [];
  for (const m of svg.matchAll(/<rect x="([-\d.]+\.\d\d)" y="([-\d.]+)" width="([-\d.]+)" height="([-\d.]+)"(?: fill="#(\w+)")?/g)) {
    bars.push([units(m[1]), units(m[2]), units(m[3]), units(m[4]), m[5] || ''].join(' '));
  }
  const hexagons = [...svg.matchAll(/<path d="M ([^"]*) Z"/g)].map((m) =>
    m[1].split(/ L /).map((pair) => pair.split(' ').map(units).join(',')).join(';'));
  return { bars: bars.sort(), hexagons, circles: circles(svg) };
}

// The same from a paths document, by following its path data: a bar is a step down, across and up.
function pathsShapes(svg) {
  const bars = [];
  const hexagons = [];
  for (const m of svg.matchAll(/<path(?: fill="#(\w+)")?(?: opacity="[\d.]+")? d="([^"]*)"/g)) {
    const colour = m[1] || '';
    let x = 0, y = 0, bar = null, corners = null;
    for (const [, command, args] of m[2].matchAll(/([MmhvlLz])([^MmhvlLz]*)/g)) {
      const n = (args.match(/-?\d*\.?\d+/g) || []).map(units);
      if (command === 'M') [x, y] = n;
      else if (command === 'm') x += n[0], y += n[1];
      else if (command === 'h') {
        if (bar) bar.w = n[0];
        x += n[0];
      } else if (command === 'v') {
        if (n[0] > 0) bar = { x, y, h: n[0] };
        else bars.push([bar.x, bar.y, bar.w, bar.h, colour].join(' ')), bar = null;
        y += n[0];
      } else if (command === 'l') {
        corners = [[x, y]];
        for (let i = 0; i < n.length; i += 2) corners.push([x += n[i], y += n[i + 1]]);
      } else if (command === 'z') {
        hexagons.push(corners.map((c) => c.join(',')).join(';'));
        [x, y] = corners[0];
      }
    }
  }
  return { bars: bars.sort(), hexagons, circles: circles(svg) };
}

test('both styles hold the same bars, hexagons and circles at any scale', () => {
  const more = [
    { symbology: 'qrcode', text: url, scale: 0.37 },
    { symbology: 'pdf417', text: 'fractional rows', scale: 1.3, rotate: 90, bind: true, border: 1 },
    { symbology: 'ean13', text: '501234567890+12345', scale: 0.77, rotate: 270 },
    { symbology: 'ultracode', text: 'colours at 1.1', scale: 1.1 },
    { symbology: 'maxicode', text: 'hexagons at 2.3', scale: 2.3, rotate: 90 },
    { symbology: 'codablock-f', text: 'box and bars', box: true, border: 3, scale: 0.6 },
    { symbology: 'dotcode', text: 'dots at 0.9', scale: 0.9, dotSize: 0.7 },
  ];
  for (const options of [...cases, ...more]) {
    const [paths, rects] = both(options);
    const a = pathsShapes(paths), b = rectsShapes(rects);
    assert.ok(b.bars.length + b.hexagons.length + b.circles.length > 0, JSON.stringify(options));
    assert.deepStrictEqual(a, b, JSON.stringify(options));
  }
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

test('the command line and HTTP write paths by default and rects when asked', async () => {
  const cli = path.join(__dirname, '..', 'bin', 'barsmith.js');
  const run = (...args) => execFileSync(process.execPath, [cli, 'code128', ...args], { input: 'barsmith' }).toString();
  const paths = toSVG({ symbology: 'code128', text: 'barsmith' });
  const rects = toSVG({ symbology: 'code128', text: 'barsmith', svgStyle: 'rects' });
  assert.strictEqual(run(), paths);
  assert.strictEqual(run('--svg-style', 'rects'), rects);

  const server = http.createServer(createHandler());
  await new Promise((resolve) => server.listen({ port: 0, host: '127.0.0.1' }, resolve));
  try {
    const base = `http://127.0.0.1:${server.address().port}/?symbology=code128&text=barsmith`;
    assert.strictEqual(await (await fetch(base)).text(), paths);
    assert.strictEqual(await (await fetch(`${base}&svgStyle=rects`)).text(), rects);
    assert.strictEqual((await fetch(`${base}&svgStyle=round`)).status, 400);
  } finally {
    server.close();
  }
});
