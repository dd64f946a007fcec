'use strict';
// Barcodes over HTTP: a request handler for node:http that is also Express/Connect middleware.
// GET/HEAD take the options as query parameters, POST as a JSON (or form-encoded) body; the symbol is made
// with the async API so the event loop stays free.
const crypto = require('node:crypto');
const api = require('./api');
const { common } = require('./options');
const { byName, byNumber } = require('./symbologies');

const DEFAULTS = Object.freeze({
  maxDataLength: 8192, // bytes of UTF-8 in `text`: above every symbology's capacity
  maxScale: 20,
  maxPixels: 4000000, // width x height of the image, e.g. 2000 x 2000
  maxBodyBytes: 65536,
  maxAge: 86400, // seconds GET responses may be cached
});

// Media type and the async API function of each format (looked up on the API at each call).
const FORMATS = {
  svg: { type: 'image/svg+xml; charset=utf-8', render: 'toSVGAsync' },
  png: { type: 'image/png', render: 'toPNGAsync' },
  eps: { type: 'application/postscript', render: 'toEPSAsync' },
};

// Parameters that are not options of the JavaScript API.
const OWN = new Set(['format']);
// API options that make no sense over HTTP.
const EXCLUDED = new Set(['onWarning']);

class RequestError extends Error {
  constructor(status, message, details = {}) {
    super(message);
    this.status = status;
    this.details = details;
  }
}

const bad = (message, details) => new RequestError(400, message, details);

function quote(value) {
  const s = String(value);
  return JSON.stringify(s.length > 40 ? `${s.slice(0, 40)}...` : s);
}

const NUMBER = /^[+-]?(\d+\.?\d*|\.\d+)(e[+-]?\d+)?$/i;

function toNumber(name, value) {
  if (typeof value !== 'string') return value;
  if (!NUMBER.test(value.trim())) throw bad(`parameter "${name}" must be a number, got ${quote(value)}`, { parameter: name });
  return Number(value);
}

function toBool(name, value) {
  if (typeof value !== 'string') return value;
  const v = value.toLowerCase();
  if (v === 'true' || v === '1' || v === 'on' || v === 'yes' || v === '') return true;
  if (v === 'false' || v === '0' || v === 'off' || v === 'no') return false;
  throw bad(`parameter "${name}" must be true or false, got ${quote(value)}`, { parameter: name });
}

// Kind of value each parameter takes: 'number', 'bool' or 'string' (passed on as it is).
function kindOf(entry, name) {
  if (Object.prototype.hasOwnProperty.call(common, name)) {
    const kind = common[name][0];
    if (kind === 'number' || kind === 'int' || kind === 'rotate') return 'number';
    if (kind === 'bool' || kind === 'bit') return 'bool';
    if (kind === 'quietZone') return kind;
    return 'string';
  }
  const def = Object.prototype.hasOwnProperty.call(entry.options, name) ? entry.options[name] : undefined;
  if (!def) return undefined;
  return def.kind === 'int' ? 'number' : def.kind === 'bool' ? 'bool' : 'string';
}

function resolveSymbology(value) {
  if (value === undefined || value === '') {
    throw bad('parameter "symbology" is required, e.g. symbology=qrcode', { parameter: 'symbology' });
  }
  let entry;
  if (typeof value === 'number') entry = byNumber.get(value);
  else if (typeof value === 'string') entry = /^\d+$/.test(value) ? byNumber.get(Number(value)) : byName.get(value.toLowerCase());
  if (!entry) {
    throw bad(`parameter "symbology" must be a symbology name or number, got ${quote(value)}`, { parameter: 'symbology' });
  }
  return entry;
}

// The request's parameters (a plain object of strings or JSON values) checked against the limits and turned
// into { format, entry, options } for the API.
function parse(params, limits) {
  const format = params.format === undefined ? 'svg' : params.format;
  if (typeof format !== 'string' || !Object.prototype.hasOwnProperty.call(FORMATS, format.toLowerCase())) {
    throw bad(`parameter "format" must be one of ${Object.keys(FORMATS).join(', ')}, got ${quote(format)}`,
      { parameter: 'format' });
  }
  const entry = resolveSymbology(params.symbology);
  const options = { symbology: entry.id };
  for (const [name, value] of Object.entries(params)) {
    if (name === 'symbology' || OWN.has(name) || value === undefined) continue;
    const kind = EXCLUDED.has(name) ? undefined : kindOf(entry, name);
    if (!kind) throw bad(`unknown parameter ${quote(name)} for ${entry.name}`, { parameter: name });
    options[name] = kind === 'number' ? toNumber(name, value) : kind === 'bool' ? toBool(name, value) :
      kind === 'quietZone' ? (typeof value === 'string' && NUMBER.test(value.trim()) ? Number(value) : toBool(name, value)) :
        value;
  }
  if (typeof options.text !== 'string') {
    throw bad(options.text === undefined ? 'parameter "text" is required' : 'parameter "text" must be a string',
      { parameter: 'text' });
  }
  const bytes = Buffer.byteLength(options.text);
  if (bytes > limits.maxDataLength) {
    throw bad(`parameter "text" is ${bytes} bytes long; the limit is ${limits.maxDataLength}`,
      { parameter: 'text', limit: 'maxDataLength' });
  }
  if (typeof options.scale === 'number' && options.scale > limits.maxScale) {
    throw bad(`parameter "scale" must be at most ${limits.maxScale}, got ${options.scale}`,
      { parameter: 'scale', limit: 'maxScale' });
  }
  return { format: format.toLowerCase(), entry, options };
}

function tooManyPixels(pixels, limits, about = '') {
  return bad(`the image would be ${about}${pixels} pixels (width x height); the limit is ${limits.maxPixels}`,
    { parameter: 'scale', limit: 'maxPixels' });
}

// A document whose size cannot be read fails the request rather than pass the pixel limit unchecked.
function svgSize(svg) {
  const m = /<svg\b[^>]*?\sviewBox="0 0 ([\d.]+) ([\d.]+)"/.exec(svg) ||
    /<svg\b[^>]*?\swidth="([\d.]+)"[^>]*?\sheight="([\d.]+)"/.exec(svg);
  if (!m) throw new Error('barsmith/http: no size in the SVG document');
  return [Math.ceil(Number(m[1])), Math.ceil(Number(m[2]))];
}

function epsSize(eps) {
  const m = /%%BoundingBox: *(-?\d+) +(-?\d+) +(-?\d+) +(-?\d+)/.exec(eps);
  if (!m) throw new Error('barsmith/http: no bounding box in the EPS document');
  return [m[3] - m[1], m[4] - m[2]];
}

// MaxiCode's bitmap draws hexagons 10 pixels apart per module at scale 1 where its vector form uses 2 units, so
// the bitmap is about 4.1 times as wide and high as the SVG declares; other symbologies are within 10 %.
const MAXICODE = 57;
const DOTCODE = 115;
const RASTER_FACTOR = { [MAXICODE]: 17 };

let dotCapable;
// Bitmaps are never drawn below scale 0.5, or below 1 in dots; the SVG shrinks with any scale.
function leastRasterScale(entry, options) {
  if (!dotCapable) dotCapable = new Set(api.symbologies().filter((s) => s.capabilities.dots).map((s) => s.id));
  return entry.id === DOTCODE || (options.dots === true && dotCapable.has(entry.id)) ? 1 : 0.5;
}

function rasterEstimate(entry, options, [w, h]) {
  const scale = typeof options.scale === 'number' ? options.scale : 1;
  const least = leastRasterScale(entry, options);
  const grow = scale < least ? least / scale : 1;
  return Math.ceil(w * h * grow * grow * (RASTER_FACTOR[entry.id] || 1));
}

// Renders the symbol, keeping the image within maxPixels. A PNG is sized first from its SVG, which costs memory
// in proportion to the modules only, so that no oversized bitmap is ever drawn; the exact size is checked after.
async function render(format, entry, options, limits) {
  let warning;
  const opts = { ...options, onWarning: (w) => { warning = w; } };
  let body, width, height;
  if (format === 'png') {
    const estimate = rasterEstimate(entry, options, svgSize(await api.toSVGAsync(opts)));
    // The slack lets a bitmap a little smaller than its estimate reach the exact check below.
    if (estimate > limits.maxPixels * 1.25) throw tooManyPixels(estimate, limits, 'about ');
    body = await api.toPNGAsync(opts);
    width = body.readUInt32BE(16);
    height = body.readUInt32BE(20);
  } else {
    const doc = await api[FORMATS[format].render](opts);
    [width, height] = format === 'svg' ? svgSize(doc) : epsSize(doc);
    body = Buffer.from(doc);
  }
  if (width * height > limits.maxPixels) throw tooManyPixels(width * height, limits);
  return { body, warning };
}

// An API error as the request's fault: the option it names, if any.
function fromApiError(err) {
  if (err instanceof api.BarsmithError) {
    // Errors about the data itself: too long, invalid characters, invalid check digit.
    const details = { code: err.code };
    if (err.code >= 5 && err.code <= 7) details.parameter = 'text';
    return bad(err.message, details);
  }
  if (err instanceof TypeError && err.message.startsWith('barsmith: ')) {
    const m = /^barsmith: (?:unknown )?option "([^"]+)"/.exec(err.message);
    return bad(err.message.slice('barsmith: '.length), m ? { parameter: m[1] } : {});
  }
  return undefined;
}

function send(res, status, headers, body, head) {
  res.writeHead(status, { 'X-Content-Type-Options': 'nosniff', ...headers, 'Content-Length': body.length });
  res.end(head ? undefined : body);
}

function sendError(res, err, head) {
  const body = Buffer.from(JSON.stringify({ error: err.message, ...err.details }));
  const headers = { 'Content-Type': 'application/json; charset=utf-8', 'Cache-Control': 'no-store' };
  if (err.status === 405) headers.Allow = 'GET, HEAD, POST';
  if (err.status === 413) headers.Connection = 'close';
  send(res, err.status, headers, body, head);
}

// Reads the body up to maxBodyBytes.
function readBody(req, limits) {
  return new Promise((resolve, reject) => {
    const declared = Number(req.headers['content-length']);
    const tooLarge = () => new RequestError(413, `the request body is larger than ${limits.maxBodyBytes} bytes`,
      { limit: 'maxBodyBytes' });
    if (declared > limits.maxBodyBytes) {
      reject(tooLarge());
      return;
    }
    if (req.readableEnded) { // read by earlier middleware that left no body
      resolve(Buffer.alloc(0));
      return;
    }
    const chunks = [];
    let size = 0;
    const onData = (chunk) => {
      size += chunk.length;
      if (size > limits.maxBodyBytes) {
        req.removeListener('data', onData);
        req.resume(); // discard the rest
        reject(tooLarge());
        return;
      }
      chunks.push(chunk);
    };
    req.on('data', onData);
    req.on('end', () => resolve(Buffer.concat(chunks)));
    req.on('error', reject);
  });
}

function fromSearch(search) {
  const params = {};
  for (const [name, value] of new URLSearchParams(search)) {
    if (Object.prototype.hasOwnProperty.call(params, name)) {
      throw bad(`parameter ${quote(name)} is given more than once`, { parameter: name });
    }
    params[name] = value;
  }
  return params;
}

function isPlainObject(v) {
  return v !== null && typeof v === 'object' && !Array.isArray(v) && !Buffer.isBuffer(v);
}

async function paramsOf(req, limits) {
  if (req.method === 'GET' || req.method === 'HEAD') {
    const q = req.url.indexOf('?');
    return fromSearch(q < 0 ? '' : req.url.slice(q + 1));
  }
  if (req.method !== 'POST') throw new RequestError(405, `method ${req.method} is not allowed; use GET or POST`);
  // A body parsed by earlier middleware (express.json, express.urlencoded).
  if (isPlainObject(req.body) && (req._body || Object.keys(req.body).length > 0)) return { ...req.body };
  const type = String(req.headers['content-type'] || '').split(';')[0].trim().toLowerCase();
  const isJson = type === 'application/json' || type.endsWith('+json');
  if (!isJson && type !== 'application/x-www-form-urlencoded') {
    throw new RequestError(415, 'the request body must be application/json or application/x-www-form-urlencoded',
      { header: 'content-type' });
  }
  const raw = Buffer.isBuffer(req.body) ? req.body : await readBody(req, limits);
  if (raw.length > limits.maxBodyBytes) throw new RequestError(413, `the request body is larger than ${limits.maxBodyBytes} bytes`, { limit: 'maxBodyBytes' });
  if (!isJson) return fromSearch(raw.toString('utf8'));
  let value;
  try {
    value = JSON.parse(raw.toString('utf8'));
  } catch (err) {
    throw bad(`the request body is not valid JSON: ${err.message}`);
  }
  if (!isPlainObject(value)) throw bad('the request body must be a JSON object of parameters');
  return value;
}

// Header values must be visible ASCII.
const headerText = (s) => String(s).replace(/[^\x20-\x7e]/g, '?');

function checkLimits(options) {
  if (!isPlainObject(options)) throw new TypeError('barsmith/http: options must be an object');
  const limits = { ...DEFAULTS };
  for (const [name, value] of Object.entries(options)) {
    if (!Object.prototype.hasOwnProperty.call(DEFAULTS, name)) {
      throw new TypeError(`barsmith/http: unknown option ${JSON.stringify(name)}; valid: ${Object.keys(DEFAULTS).join(', ')}`);
    }
    if (value === undefined) continue;
    if (typeof value !== 'number' || !(value >= 0) || (name !== 'maxScale' && !Number.isInteger(value))) {
      throw new TypeError(`barsmith/http: option "${name}" must be a non-negative ${name === 'maxScale' ? 'number' : 'integer'}`);
    }
    limits[name] = value;
  }
  return Object.freeze(limits);
}

// createHandler(limits) -> (req, res, next?) => void
function createHandler(options = {}) {
  const limits = checkLimits(options);
  return function barsmithHandler(req, res, next) {
    const head = req.method === 'HEAD';
    (async () => {
      const { format, entry, options: opts } = parse(await paramsOf(req, limits), limits);
      const { body, warning } = await render(format, entry, opts, limits);
      const headers = {
        'Content-Type': FORMATS[format].type,
        'Content-Disposition': `inline; filename="${entry.name}.${format}"`,
      };
      if (warning) headers['X-Barsmith-Warning'] = headerText(warning.message);
      if (req.method === 'POST') {
        headers['Cache-Control'] = 'no-store';
        send(res, 200, headers, body, head);
        return;
      }
      // The symbol depends on the URL alone, so shared caches may keep it; the ETag allows revalidation.
      headers['Cache-Control'] = `public, max-age=${limits.maxAge}`;
      headers.ETag = `"${crypto.createHash('sha1').update(body).digest('base64url')}"`;
      const match = req.headers['if-none-match'];
      if (match && match.split(',').some((t) => t.trim().replace(/^W\//, '') === headers.ETag || t.trim() === '*')) {
        res.writeHead(304, { ETag: headers.ETag, 'Cache-Control': headers['Cache-Control'] });
        res.end();
        return;
      }
      send(res, 200, headers, body, head);
    })().catch((err) => {
      const known = err instanceof RequestError ? err : fromApiError(err);
      if (known) {
        if (!res.headersSent) sendError(res, known, head);
        return;
      }
      if (typeof next === 'function') {
        next(err);
        return;
      }
      console.error(err);
      if (!res.headersSent) sendError(res, new RequestError(500, 'internal error'), head);
      else res.destroy();
    });
  };
}

module.exports = { createHandler, defaults: DEFAULTS, FORMATS: Object.keys(FORMATS) };
