'use strict';
// Shared helpers of the named-API tests: temporary folders, ImageMagick, rsvg-convert and ZXingReader.
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { execFileSync } = require('node:child_process');

function tempDir(prefix = 'barsmith-test-') {
  return fs.mkdtempSync(path.join(os.tmpdir(), prefix));
}

function run(cmd, args, options = {}) {
  return execFileSync(cmd, args, { maxBuffer: 256 * 1024 * 1024, ...options });
}

// Raw RGBA pixels of any image ImageMagick reads, and its size.
function rgbaOf(file) {
  const [w, h] = run('identify', ['-format', '%w %h', file]).toString().split(' ').map(Number);
  return { width: w, height: h, data: run('convert', [file, '-depth', '8', 'rgba:-']) };
}

// Writes RGBA pixels as a PNG through ImageMagick (an independent writer).
function writeRgba(file, { width, height, data }) {
  run('convert', ['-size', `${width}x${height}`, '-depth', '8', 'rgba:-', file], { input: Buffer.from(data) });
}

function svgToPng(svg, file) {
  run('rsvg-convert', ['-b', 'white', '-o', file], { input: svg });
}

// EPS through Ghostscript, one pixel per point.
function epsToPng(eps, file) {
  const src = file.replace(/\.png$/, '.eps');
  require('node:fs').writeFileSync(src, eps);
  run('gs', ['-q', '-dSAFER', '-dBATCH', '-dNOPAUSE', '-dEPSCrop', '-sDEVICE=pnggray', '-r72', '-o', file, src]);
}

// The symbology identifier of the one symbol in an image (e.g. "]d2" for GS1 Data Matrix).
function identifierOf(file) {
  const m = /Identifier: +(\S+)/.exec(run('ZXingReader', [file]).toString());
  return m && m[1];
}

// Reads many images in one ZXingReader run, each padded with a white quiet zone of `border` pixels first
// (0: read as they are); returns, per file, the list of { format, text } found.
function readAll(files, { border = 24 } = {}) {
  const padded = files.map((f) => {
    const out = f.replace(/\.\w+$/, '.padded.png');
    run('convert', [f, '-background', 'white', '-alpha', 'remove', '-bordercolor', 'white', '-border', String(border),
      out]);
    return out;
  });
  const out = run('ZXingReader', ['-1', ...padded]).toString();
  const found = new Map(padded.map((p) => [p, []]));
  for (const line of out.split('\n')) {
    const m = /^(\S+) (\S+)(?: "(.*)")?$/.exec(line);
    if (m && found.has(m[1]) && m[2] !== 'None') found.get(m[1]).push({ format: m[2], text: m[3] });
  }
  return files.map((f, i) => found.get(padded[i]));
}

module.exports = { tempDir, run, rgbaOf, writeRgba, svgToPng, epsToPng, identifierOf, readAll };
