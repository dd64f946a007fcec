'use strict';
// The named API: one options object in, SVG, EPS, PNG, RGBA pixels, a module matrix or a file out; each
// function also in an async form that encodes and renders on the thread pool. create(engine) makes it over an
// engine, the native module or the WebAssembly build; this module's exports are the API over the engine in use.
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { settings, KIND, S } = require('./options');
const { table } = require('./symbologies');

class BarsmithError extends Error {
  constructor(code, message) {
    super(message);
    this.name = 'BarsmithError';
    this.code = code;
  }
}

// A result code of 5 or more is an error; 1 to 4 a warning with the symbol made.
function check(r, onWarning) {
  if (r.code >= 5) throw new BarsmithError(r.code, r.message);
  if (r.code === 0) return undefined;
  const warning = { code: r.code, message: r.message };
  if (onWarning) onWarning(warning);
  return warning;
}

function renderAsync(engine, request) {
  return new Promise((resolve, reject) => {
    engine.renderAsync(request, (err, r) => (err ? reject(err) : resolve(r)));
  });
}

// Result shapers, shared by the sync and async forms.
function document(r, onWarning) {
  if (typeof r === 'string') return r; // made without warning
  check(r, onWarning);
  return r.data;
}

function image(r, onWarning) {
  const warning = check(r, onWarning);
  const data = new Uint8Array(r.data.buffer, r.data.byteOffset, r.data.length);
  return warning ? { width: r.width, height: r.height, data, warning } : { width: r.width, height: r.height, data };
}

function matrix(r, onWarning) {
  const warning = check(r, onWarning);
  const rows = [];
  const buf = r.data;
  for (let i = 0; i < r.rowHeights.length; i++) rows.push(buf.subarray(i * r.width, (i + 1) * r.width));
  // Rows of height 0 share what the symbol height leaves after the fixed rows.
  const fixed = r.rowHeights.reduce((a, h) => a + h, 0);
  const shared = r.rowHeights.filter((h) => h === 0).length;
  const rowHeights = r.rowHeights.map((h) => (h === 0 ? (r.height - fixed) / shared : h));
  const out = { width: r.width, height: r.height, rows, rowHeights, text: r.text };
  if (warning) out.warning = warning;
  return out;
}

function withWarning(buf, warning) {
  if (warning) buf.warning = warning;
  return buf;
}

function png(r, onWarning) {
  if (r instanceof Uint8Array) return r; // made without warning
  return withWarning(r.data, check(r, onWarning));
}

// An SVG whose width and height are millimetres, `moduleSize` mm a module, over the drawing's own units
// (2 × scale a module; a MaxiCode module is a hexagon column of 1.23 units).
function inMillimetres(svg, { request, moduleSize, entry }) {
  if (moduleSize === undefined) return svg;
  const perUnit = moduleSize / ((entry.id === 57 ? 1.23 : 1) * 2 * request[S.scale]);
  return svg.replace(/<svg\b[^>]*>/, (tag) => {
    let w, h;
    const sized = tag.replace(/\s(width|height)="([\d.]+)"/g, (all, name, value) => {
      if (name === 'width') w = value; else h = value;
      return ` ${name}="${+(value * perUnit).toFixed(4)}mm"`;
    });
    return w === undefined || h === undefined || /\sviewBox=/.test(tag) ? sized :
      sized.replace(/^<svg\b/, `<svg viewBox="0 0 ${w} ${h}"`);
  });
}

function toSVG(engine, options) {
  const s = settings(options, KIND.svg);
  return inMillimetres(document(engine.render(s.request), s.onWarning), s);
}

function toEPS(engine, options) {
  const { request, onWarning } = settings(options, KIND.eps);
  return document(engine.render(request), onWarning);
}

function toPNG(engine, options) {
  const { request, onWarning } = settings(options, KIND.png);
  return png(engine.render(request), onWarning);
}

function toImage(engine, options) {
  const { request, onWarning } = settings(options, KIND.image);
  return image(engine.render(request), onWarning);
}

function toMatrix(engine, options) {
  const { request, onWarning } = settings(options, KIND.matrix);
  return matrix(engine.render(request), onWarning);
}

async function toSVGAsync(engine, options) {
  const s = settings(options, KIND.svg);
  return inMillimetres(document(await renderAsync(engine, s.request), s.onWarning), s);
}

async function toEPSAsync(engine, options) {
  const { request, onWarning } = settings(options, KIND.eps);
  return document(await renderAsync(engine, request), onWarning);
}

async function toPNGAsync(engine, options) {
  const { request, onWarning } = settings(options, KIND.png);
  return png(await renderAsync(engine, request), onWarning);
}

async function toImageAsync(engine, options) {
  const { request, onWarning } = settings(options, KIND.image);
  return image(await renderAsync(engine, request), onWarning);
}

async function toMatrixAsync(engine, options) {
  const { request, onWarning } = settings(options, KIND.matrix);
  return matrix(await renderAsync(engine, request), onWarning);
}

// File formats by extension: written by us from a document or PNG, or by the library itself.
const FORMATS = {
  svg: 'svg', eps: 'eps', png: 'png', bmp: 'bmp', pcx: 'pcx', gif: 'gif', tif: 'tif', tiff: 'tif', emf: 'emf',
  txt: 'txt',
};

function formatOf(file) {
  if (typeof file !== 'string' || file === '' || file.includes('\0')) {
    throw new TypeError(`barsmith: the file path must be a non-empty string, got ${typeof file}`);
  }
  const ext = path.extname(file).slice(1).toLowerCase();
  const format = Object.prototype.hasOwnProperty.call(FORMATS, ext) ? FORMATS[ext] : undefined;
  if (!format) {
    throw new TypeError(`barsmith: unknown file extension ${JSON.stringify(path.extname(file))}; ` +
      `valid: ${Object.keys(FORMATS).map((e) => `.${e}`).join(', ')}`);
  }
  return format;
}

// The library names its output file itself and chooses the format by the name's last three letters; a
// path it cannot take (too long, or ending in .tiff) is written through a temporary file.
let tempCount = 0;
function libraryTarget(file, format) {
  if (Buffer.byteLength(file) <= 255 && file.slice(-3).toLowerCase() === format) return { target: file };
  const target = path.join(os.tmpdir(), `barsmith-${process.pid}-${process.hrtime.bigint()}-${tempCount++}.${format}`);
  return { target, temp: true };
}

// The options with a callback that also keeps the warning for toFile's result.
function collecting(options) {
  if (options === null || typeof options !== 'object' || Array.isArray(options)) settings(options, KIND.file);
  const seen = { warning: undefined };
  const own = options.onWarning;
  seen.options = { ...options, onWarning: (w) => { seen.warning = w; if (typeof own === 'function') own(w); } };
  if (own !== undefined && typeof own !== 'function') seen.options.onWarning = own;
  return seen;
}

function toFile(engine, options, file) {
  const format = formatOf(file);
  if (format === 'svg' || format === 'eps' || format === 'png') {
    const seen = collecting(options);
    const opts = seen.options;
    const out = format === 'svg' ? toSVG(engine, opts) : format === 'eps' ? toEPS(engine, opts) : toPNG(engine, opts);
    fs.writeFileSync(file, out);
    const { warning } = seen;
    return warning ? { path: file, format, warning } : { path: file, format };
  }
  const { target, temp } = libraryTarget(file, format);
  const { request, onWarning } = settings(options, KIND.file, target);
  try {
    const warning = check(engine.render(request), onWarning);
    if (temp) fs.copyFileSync(target, file);
    return warning ? { path: file, format, warning } : { path: file, format };
  } finally {
    if (temp) fs.rmSync(target, { force: true });
  }
}

async function toFileAsync(engine, options, file) {
  const format = formatOf(file);
  if (format === 'svg' || format === 'eps' || format === 'png') {
    const seen = collecting(options);
    const opts = seen.options;
    const out = await (format === 'svg' ? toSVGAsync(engine, opts) : format === 'eps' ? toEPSAsync(engine, opts) :
      toPNGAsync(engine, opts));
    await fs.promises.writeFile(file, out);
    const { warning } = seen;
    return warning ? { path: file, format, warning } : { path: file, format };
  }
  const { target, temp } = libraryTarget(file, format);
  const { request, onWarning } = settings(options, KIND.file, target);
  try {
    const warning = check(await renderAsync(engine, request), onWarning);
    if (temp) await fs.promises.copyFile(target, file);
    return warning ? { path: file, format, warning } : { path: file, format };
  } finally {
    if (temp) await fs.promises.rm(target, { force: true });
  }
}

// Capability bits of the library, by name.
const CAPABILITIES = {
  humanReadableText: 0x0001, stackable: 0x0002, addOn: 0x0004, composite: 0x0008, eci: 0x0010, gs1: 0x0020,
  dots: 0x0040, fixedRatio: 0x0100, readerInit: 0x0200, fullMultibyte: 0x0400, mask: 0x0800,
};

const lists = new WeakMap();
function symbologies(engine) {
  let list = lists.get(engine);
  if (!list) {
    list = Object.freeze(table.map(([id, name, display, options = {}, aliases = []]) => {
      const bits = engine.capabilities(id);
      const capabilities = {};
      for (const [cap, bit] of Object.entries(CAPABILITIES)) capabilities[cap] = (bits & bit) !== 0;
      return Object.freeze({ id, name, display, aliases: Object.freeze([...aliases]),
        options: Object.freeze(Object.keys(options)), capabilities: Object.freeze(capabilities) });
    }));
    lists.set(engine, list);
  }
  return list;
}

// The functions an engine without a thread pool or files (the WebAssembly build) does not offer.
const NATIVE_ONLY = new Set(['toFile', 'toSVGAsync', 'toEPSAsync', 'toPNGAsync', 'toImageAsync', 'toMatrixAsync',
  'toFileAsync']);

// The named API over `engine`: { render, renderAsync?, capabilities, version, name? }.
function create(engine) {
  const api = { BarsmithError };
  for (const fn of [toSVG, toEPS, toPNG, toImage, toMatrix, toFile, toSVGAsync, toEPSAsync, toPNGAsync, toImageAsync,
    toMatrixAsync, toFileAsync]) {
    const nativeOnly = NATIVE_ONLY.has(fn.name) && !engine.renderAsync;
    const refusal = () => new Error(`barsmith: ${fn.name} needs the native module; the WebAssembly engine ` +
      'offers toSVG, toEPS, toPNG, toImage and toMatrix');
    const wrapper = !nativeOnly ? (...args) => fn(engine, ...args) :
      fn.name.endsWith('Async') ? () => Promise.reject(refusal()) : () => { throw refusal(); };
    Object.defineProperty(wrapper, 'name', { value: fn.name });
    Object.defineProperty(wrapper, 'length', { value: fn.length - 1 });
    api[fn.name] = wrapper;
  }
  api.symbologies = () => symbologies(engine);
  api.version = () => engine.version();
  return api;
}

module.exports = { ...create(require('./engine')), create };
