'use strict';
// Barcodes over HTTP: a request handler for node:http that is also Express/Connect middleware.
// GET/HEAD take the options as query parameters, POST as a JSON (or form-encoded) body; the symbol is made
// with the async API so the event loop stays free. Each request is encoded first and its image size reckoned
// from the symbol's modules, so that what is over the limits is refused before anything is drawn; the
// renders then go through two lanes (see admission.js) that bound the work in flight.
const crypto = require('node:crypto');
const zlib = require('node:zlib');
const api = require('./api');
const native = require('./native');
const { common, settings, KIND } = require('./options');
const { byName, byNumber } = require('./symbologies');
const { imageSize, largestImage, Lanes, Busy, GONE, defaultInFlight } = require('./admission');

const DEFAULTS = Object.freeze({
  maxDataLength: 8192, // bytes of UTF-8 in `text`: above every symbology's capacity
  maxScale: 20,
  maxPixels: 4000000, // width x height of the image, e.g. 2000 x 2000
  maxBodyBytes: 65536,
  maxAge: 86400, // seconds GET responses may be cached
  maxInFlight: defaultInFlight(), // heavy renders at once
  maxQueue: 64, // requests waiting for a render; more are answered 503
  bodyTimeout: 20000, // milliseconds a request body may take to arrive; then 408
  cors: false, // origins that may read the answers: false, '*' or a list of origins
});

// Requests whose text is at most this long are encoded on the spot to reckon their size (5 to 100 microseconds,
// less than or about what a round trip through the thread pool costs the event loop); longer ones are encoded
// on the thread pool, in the heavy lane.
const LIGHT_TEXT_BYTES = 128;
// Bitmaps up to this many pixels are light work; larger ones, and every long text, are heavy.
const LIGHT_PIXELS = 262144;
// An estimate that is not exact may exceed the real size by up to a fifth; what it puts this far over the limit
// is refused outright, the rest drawn and held to the exact limit. An exact one is held to the limit itself.
const SLACK = 1.25;
// Names that would reach an object's prototype, refused wherever a name is read.
const FORBIDDEN = new Set(['__proto__', 'constructor', 'prototype']);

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

function checkName(name) {
  if (FORBIDDEN.has(name)) throw bad(`parameter ${quote(name)} is not allowed`, { parameter: name });
}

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
  for (const [name, value] of Object.entries(params)) {
    checkName(name);
    if (Array.isArray(value)) {
      throw bad(value.length > 1 ? `parameter ${quote(name)} is given more than once` :
        `parameter ${quote(name)} must be a single value, got an array`, { parameter: name });
    }
  }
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

const capabilitiesOf = new Map();
function capabilities(id) {
  if (capabilitiesOf.size === 0) for (const s of api.symbologies()) capabilitiesOf.set(s.id, s.capabilities);
  return capabilitiesOf.get(id);
}

// The symbol encoded on the thread pool, and its size in modules: no matrix is copied out.
function encodeSize(request) {
  return new Promise((resolve, reject) => {
    native.renderAsync(request, (err, r) => {
      if (err) reject(err);
      else if (r.code >= 5) reject(new api.BarsmithError(r.code, r.message));
      else resolve(r);
    });
  });
}

// The same on the spot, for a short text.
function encodeSizeNow(request) {
  const r = native.render(request);
  if (r.code >= 5) throw new api.BarsmithError(r.code, r.message);
  return r;
}

// The image's pixels reckoned from the encoded symbol; over the limit (with the estimate's slack) is refused.
function check(format, entry, request, size, limits) {
  const [w, h, exact] = imageSize(request, size, capabilities(entry.id), format === 'png');
  const pixels = Math.ceil(w) * Math.ceil(h);
  if (pixels > limits.maxPixels * (exact ? 1 : SLACK)) throw tooManyPixels(pixels, limits, 'about ');
  return pixels;
}

async function admit(format, entry, options, limits) {
  const { request } = settings(options, KIND.size);
  return check(format, entry, request, await encodeSize(request), limits);
}

// Draws the symbol and holds it to the exact limit.
async function render(format, options, limits) {
  let warning;
  const opts = { ...options, onWarning: (w) => { warning = w; } };
  let body, width, height;
  if (format === 'png') {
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

// Encodes, reckons the size, then renders in the lane the cost calls for. A bitmap costs in proportion to its
// pixels, so it is always reckoned before it is drawn: a short text's on the spot (from the settings alone where
// the symbology's largest symbol would be small), which sends a large bitmap to the heavy lane and a small one to
// the light lane. A vector document costs in proportion to its modules whatever size it declares, so a short
// text's document is drawn at once and held to the limit after; a long text's is reckoned first, in the heavy
// lane like every long text.
function produce(lanes, format, entry, options, limits, gone) {
  if (Buffer.byteLength(options.text) > LIGHT_TEXT_BYTES) {
    return lanes.run(true, async () => {
      await admit(format, entry, options, limits);
      return render(format, options, limits);
    }, gone);
  }
  if (format !== 'png') return lanes.run(false, () => render(format, options, limits), gone);
  const { request } = settings(options, KIND.size);
  // No encode where even the symbology's largest symbol would be light and within the limit.
  const largest = largestImage(request, capabilities(entry.id), true);
  const pixels = largest !== undefined && largest <= Math.min(LIGHT_PIXELS, limits.maxPixels) ? largest :
    check(format, entry, request, encodeSizeNow(request), limits);
  return lanes.run(pixels > LIGHT_PIXELS, () => render(format, options, limits), gone);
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
    // Over HTTP the API's options are parameters.
    const message = err.message.slice('barsmith: '.length).replace(/\boption(s?)\b/g, 'parameter$1');
    return bad(message, m ? { parameter: m[1] } : {});
  }
  return undefined;
}

function send(res, status, headers, body, head) {
  res.writeHead(status, { 'X-Content-Type-Options': 'nosniff', ...headers, 'Content-Length': body.length });
  res.end(head ? undefined : body);
}

function sendError(res, err, head, extra) {
  const body = Buffer.from(JSON.stringify({ error: err.message, ...err.details }));
  const headers = { 'Content-Type': 'application/json; charset=utf-8', 'Cache-Control': 'no-store', ...extra };
  if (err.status === 405) headers.Allow = ALLOW;
  // The rest of a body too large or too slow is not read.
  if (err.status === 413 || err.status === 408) headers.Connection = 'close';
  if (err.retryAfter) headers['Retry-After'] = String(err.retryAfter);
  send(res, err.status, headers, body, head);
}

const ALLOW = 'GET, HEAD, POST, OPTIONS';

const tooLarge = (limits) => new RequestError(413, `the request body is larger than ${limits.maxBodyBytes} bytes`,
  { limit: 'maxBodyBytes' });

// Reads the body up to maxBodyBytes, within bodyTimeout.
function readBody(req, limits) {
  return new Promise((resolve, reject) => {
    const declared = Number(req.headers['content-length']);
    if (declared > limits.maxBodyBytes) {
      reject(tooLarge(limits));
      return;
    }
    if (req.readableEnded) { // read by earlier middleware that left no body
      resolve(Buffer.alloc(0));
      return;
    }
    const chunks = [];
    let size = 0;
    const done = () => {
      clearTimeout(timer);
      req.removeListener('data', onData);
      req.removeListener('end', onEnd);
      req.removeListener('error', onError);
    };
    const onData = (chunk) => {
      size += chunk.length;
      if (size > limits.maxBodyBytes) {
        done();
        req.resume(); // discard the rest
        reject(tooLarge(limits));
        return;
      }
      chunks.push(chunk);
    };
    const onEnd = () => {
      done();
      resolve(Buffer.concat(chunks));
    };
    const onError = (err) => {
      done();
      reject(err);
    };
    const timer = limits.bodyTimeout > 0 ? setTimeout(() => {
      done();
      reject(new RequestError(408, `the request body did not arrive within ${limits.bodyTimeout / 1000} s`,
        { limit: 'bodyTimeout' }));
    }, limits.bodyTimeout) : undefined;
    req.on('data', onData);
    req.on('end', onEnd);
    req.on('error', onError);
  });
}

const DECODERS = { gzip: zlib.gunzip, 'x-gzip': zlib.gunzip, deflate: zlib.inflate };

// A gzip or deflate body decoded, its decoded size held to maxBodyBytes as well.
function decode(raw, encoding, limits) {
  return new Promise((resolve, reject) => {
    const decoder = encoding === 'deflate' && raw.length > 0 && (raw[0] & 0x0f) !== 8 ? zlib.inflateRaw : DECODERS[encoding];
    decoder(raw, { maxOutputLength: limits.maxBodyBytes }, (err, out) => {
      if (!err) resolve(out);
      else if (err.code === 'ERR_BUFFER_TOO_LARGE') reject(tooLarge(limits));
      else reject(bad(`the request body is not valid ${encoding} data`, { header: 'content-encoding' }));
    });
  });
}

function contentEncoding(req) {
  const encoding = String(req.headers['content-encoding'] || 'identity').trim().toLowerCase();
  if (encoding !== 'identity' && !Object.prototype.hasOwnProperty.call(DECODERS, encoding)) {
    throw new RequestError(415, `the request body's content-encoding ${quote(encoding)} is not supported; ` +
      'use gzip, deflate or none', { header: 'content-encoding' });
  }
  return encoding;
}

function fromSearch(search) {
  const params = {}; // a name that would reach the prototype is refused before it is set
  for (const [name, value] of new URLSearchParams(search)) {
    checkName(name);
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
  const [type, ...params] = String(req.headers['content-type'] || '').split(';').map((p) => p.trim().toLowerCase());
  const isJson = type === 'application/json' || type.endsWith('+json');
  if (!isJson && type !== 'application/x-www-form-urlencoded') {
    throw new RequestError(415, 'the request body must be application/json or application/x-www-form-urlencoded',
      { header: 'content-type' });
  }
  const charset = params.find((p) => p.startsWith('charset='));
  if (charset && !/^charset="?utf-?8"?$/.test(charset)) {
    throw new RequestError(415, `the request body must be UTF-8, got ${charset.replace(/"/g, '')}`,
      { header: 'content-type' });
  }
  const encoding = Buffer.isBuffer(req.body) ? 'identity' : contentEncoding(req);
  let raw = Buffer.isBuffer(req.body) ? req.body : await readBody(req, limits);
  if (raw.length > limits.maxBodyBytes) throw tooLarge(limits);
  if (encoding !== 'identity') raw = await decode(raw, encoding, limits);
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

const COUNTS = new Set(['maxInFlight']); // at least 1

function checkCors(value) {
  if (value === false || value === '*') return value;
  const list = typeof value === 'string' ? [value] : value;
  if (!Array.isArray(list) || list.length === 0 ||
    !list.every((o) => typeof o === 'string' && /^https?:\/\/[^/\s]+$/i.test(o))) {
    throw new TypeError('barsmith/http: option "cors" must be false, "*" or a list of origins such as "https://example.com"');
  }
  return Object.freeze(list.map((o) => o.toLowerCase()));
}

function checkLimits(options) {
  if (!isPlainObject(options)) throw new TypeError('barsmith/http: options must be an object');
  const limits = { ...DEFAULTS };
  for (const [name, value] of Object.entries(options)) {
    if (!Object.prototype.hasOwnProperty.call(DEFAULTS, name)) {
      throw new TypeError(`barsmith/http: unknown option ${JSON.stringify(name)}; valid: ${Object.keys(DEFAULTS).join(', ')}`);
    }
    if (value === undefined) continue;
    if (name === 'cors') {
      limits.cors = checkCors(value);
      continue;
    }
    if (typeof value !== 'number' || !(value >= (COUNTS.has(name) ? 1 : 0)) ||
      (name !== 'maxScale' && !Number.isInteger(value))) {
      throw new TypeError(`barsmith/http: option "${name}" must be a ${COUNTS.has(name) ? 'positive' : 'non-negative'} ` +
        `${name === 'maxScale' ? 'number' : 'integer'}`);
    }
    limits[name] = value;
  }
  return Object.freeze(limits);
}

// The CORS headers of an answer to `origin`, or none when it may not read it.
function corsHeaders(cors, origin) {
  if (cors === false || origin === undefined) return undefined;
  if (cors === '*') return { 'Access-Control-Allow-Origin': '*', 'Access-Control-Expose-Headers': EXPOSED };
  if (!cors.includes(String(origin).toLowerCase())) return { Vary: 'Origin' };
  return { 'Access-Control-Allow-Origin': origin, 'Access-Control-Expose-Headers': EXPOSED, Vary: 'Origin' };
}

const EXPOSED = 'ETag, X-Barsmith-Warning, Retry-After';

// OPTIONS: the methods, and for a CORS preflight from an allowed origin what it may send.
function preflight(req, res, cors) {
  const headers = { Allow: ALLOW, 'Content-Length': 0, ...cors };
  if (cors && cors['Access-Control-Allow-Origin'] && req.headers['access-control-request-method']) {
    headers['Access-Control-Allow-Methods'] = 'GET, HEAD, POST';
    const asked = req.headers['access-control-request-headers'];
    if (asked) headers['Access-Control-Allow-Headers'] = headerText(asked);
    headers['Access-Control-Max-Age'] = '86400';
  }
  res.writeHead(204, headers);
  res.end();
}

// createHandler(limits) -> (req, res, next?) => void
function createHandler(options = {}) {
  const limits = checkLimits(options);
  const lanes = new Lanes(limits);
  return function barsmithHandler(req, res, next) {
    const head = req.method === 'HEAD';
    const cors = corsHeaders(limits.cors, req.headers.origin);
    if (req.method === 'OPTIONS') {
      preflight(req, res, cors);
      return;
    }
    // A client that left while its request waited is not drawn for.
    const gone = () => res.destroyed || req.socket?.destroyed === true;
    (async () => {
      const { format, entry, options: opts } = parse(await paramsOf(req, limits), limits);
      const { body, warning } = await produce(lanes, format, entry, opts, limits, gone);
      const headers = {
        'Content-Type': FORMATS[format].type,
        'Content-Disposition': `inline; filename="${entry.name}.${format}"`,
        ...cors,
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
        res.writeHead(304, { ETag: headers.ETag, 'Cache-Control': headers['Cache-Control'], ...cors });
        res.end();
        return;
      }
      send(res, 200, headers, body, head);
    })().catch((err) => {
      if (err === GONE || gone()) return; // nobody to answer: the client went away
      const known = err instanceof RequestError ? err : err instanceof Busy ? busy(err) : fromApiError(err);
      if (known) {
        if (!res.headersSent) sendError(res, known, head, cors);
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

function busy(err) {
  const answer = new RequestError(503, `the server is busy; try again in ${err.retryAfter} s`, { limit: 'maxQueue' });
  answer.retryAfter = err.retryAfter;
  return answer;
}

module.exports = { createHandler, defaults: DEFAULTS, FORMATS: Object.keys(FORMATS) };
