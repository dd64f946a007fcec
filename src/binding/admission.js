'use strict';
// What a request may cost, known before anything is drawn, and the lanes that bound the work in flight.
const os = require('node:os');
const { S } = require('./options');

const MAXICODE = 57;
const DOTCODE = 115;
const BIND = 0x0002, BOX = 0x0004, SMALL_TEXT = 0x0020, DOTS = 0x0100;

// Quiet zones the renderers add on their own, left and right in modules (the larger of each family's
// variants, so that an estimate errs upwards).
const OWN_QUIET_ZONE = new Map([
  [13, [11, 7]], [14, [11, 7]], [69, [11, 7]], [130, [11, 7]], // EAN
  [34, [9, 9]], [35, [9, 9]], [135, [9, 9]], // UPC-A
  [37, [9, 7]], [38, [9, 7]], [136, [9, 7]], // UPC-E
  [23, [10, 1]], [24, [10, 1]], // Code 16K, Code 49
  [74, [10, 10]], [89, [10, 10]], [110, [10, 10]], // Codablock-F, ITF-14
]);
const EXTENDABLE = new Set([13, 14, 34, 35, 37, 38, 69, 130, 135, 136]);

// Width and height in pixels (or, for vector formats, the units they declare) of the image of an encoded
// symbol, from its size in modules and the layout settings alone: the renderers' own arithmetic, without
// the drawing; and whether that is exact (else it may be off by a fifth either way). `request` is the
// settings array of the named options, `matrix` the encode's size: { width, height, rows, text }.
function imageSize(request, matrix, capabilities, raster) {
  const [w, h, exact] = drawingSize(request, matrix, capabilities, raster);
  return [w, h + 2 * quietRows(request, capabilities, raster), exact];
}

// The quiet zone above and below, on each side: rows of background around the whole drawing, a
// whitespace module's pixels in each layout (units of 2 x scale in vector form).
function quietRows(request, capabilities, raster) {
  const rows = Math.max(0, request[S.whitespaceHeight] || 0);
  if (rows === 0) return 0;
  const id = request[S.symbology];
  const s = Math.fround(request[S.scale]);
  if (!raster) return rows * 2 * s;
  let unit;
  if (id === MAXICODE) unit = 2 * Math.max(0.5, s);
  else if (id === DOTCODE || ((request[S.outputOptions] & DOTS) && capabilities.dots)) unit = Math.max(2, 2 * s);
  else unit = s < 0.5 ? 1 : 2 * s;
  return Math.trunc(rows * unit);
}

// Text under the symbol: its own human-readable text, or for a symbology that prints none the caption, which
// the encode leaves in the symbol's text.
const showsText = (request, matrix) => request[S.showText] !== 0 && matrix.text !== '';

function drawingSize(request, matrix, capabilities, raster) {
  const id = request[S.symbology];
  const scale = Math.fround(request[S.scale]); // the library holds it in single precision
  const options = request[S.outputOptions];
  const whitespace = request[S.whitespace], border = request[S.border];
  const [left, right] = OWN_QUIET_ZONE.get(id) || [0, 0];
  const box = options & BOX ? border : 0;
  const xo = left + whitespace + box, ro = right + whitespace + box;
  const yo = options & (BIND | BOX) ? border : 0;
  const rows = matrix.rows;
  if (id === MAXICODE) {
    // Hexagons 10 pixels apart in the bitmap; a drawing 37 x 36 modules at 2 units each in vector form.
    if (raster) {
      const s = Math.max(scale, 0.5);
      return [Math.ceil((2 * (xo + ro) + 300) * s), Math.ceil((4 * yo + 300) * s), true];
    }
    return [(37 + xo + ro) * 2 * scale, (36 + 2 * yo) * 2 * scale, true];
  }
  const dotSize = request[S.dotSize];
  if (id === DOTCODE || ((options & DOTS) && capabilities.dots)) {
    if (raster) {
      const f = Math.max(2, 2 * scale);
      const extra = dotSize < 1 ? 1 : Math.max(1, Math.trunc((dotSize - 1) * f));
      return [Math.trunc((xo + matrix.width + ro) * f + extra), Math.trunc((2 * yo + rows) * f + extra), true];
    }
    // Dots drawn as bitmaps print no text; as vectors they print a caption in a band of their own.
    const extra = dotSize < 1 ? 0 : dotSize - 1 + 0.1;
    const band = showsText(request, matrix) ? (options & SMALL_TEXT ? 8.1 : 9.45) : 0;
    return [(matrix.width + extra + xo + ro) * 2 * scale, (rows + band + extra + 2 * yo) * 2 * scale, true];
  }
  // The text band: 8 modules at most, or the guard bars' 5 of EAN and UPC without text.
  const text = showsText(request, matrix);
  const band = text ? (options & SMALL_TEXT && !EXTENDABLE.has(id) ? 6 : 8) : EXTENDABLE.has(id) ? 5 : 0;
  // Exact but for the symbologies whose renderers decide on their own quiet zones, text or boundary bars.
  const exact = band === 0 && left === 0 && !EXTENDABLE.has(id);
  const w = xo + matrix.width + ro, h = matrix.height + band + 2 * yo;
  if (!raster) return [w * 2 * scale, h * 2 * scale, exact]; // vectors shrink with any scale
  // Bitmaps are drawn at 2 pixels per module, or 1 below scale 0.5, and resampled when twice the scale is not
  // whole.
  if (scale < 0.5) return [w, h, exact];
  if (2 * scale === Math.floor(2 * scale)) return [w * 2 * scale, h * 2 * scale, exact];
  return [Math.trunc(2 * w * scale), Math.trunc(2 * h * scale), exact];
}

// Symbologies whose every symbol is within a largest size whatever the text: [width, height] in modules.
const LARGEST = new Map([
  [58, [177, 177]], [104, [177, 177]], // QR Code, version 40
  [97, [17, 17]], // Micro QR Code, M4
  [145, [139, 17]], // rMQR, R17x139
  [143, [77, 77]], // UPNQR, version 15 only
  [71, [144, 144]], [102, [144, 144]], // Data Matrix, 144 x 144 (no rectangle is longer)
  [92, [151, 151]], [112, [151, 151]], // Aztec Code, 32 layers
  [128, [11, 11]], // Aztec Runes
  [116, [189, 189]], // Han Xin Code, version 84
  [142, [162, 162]], // Grid Matrix, version 13
  [141, [134, 148]], // Code One, version H
  [57, [30, 33]], // MaxiCode, one size
]);

// The most pixels (or vector units) the image can have whatever the text, from the settings alone; undefined for
// a symbology whose symbols grow with their text. Sizing a short text this way costs no encode.
function largestImage(request, capabilities, raster) {
  const largest = LARGEST.get(request[S.symbology]);
  if (largest === undefined) return undefined;
  // These symbologies print no text of their own, only the caption.
  const matrix = { width: largest[0], height: largest[1], rows: largest[1], text: request[S.caption] };
  const [w, h] = imageSize(request, matrix, capabilities, raster);
  return Math.ceil(w) * Math.ceil(h);
}

// Threads of the pool that the async API renders on.
function poolSize() {
  const n = Number(process.env.UV_THREADPOOL_SIZE);
  return Number.isInteger(n) && n > 0 ? Math.min(n, 1024) : 4;
}

// Heavy renders at once by default: one per core, within the pool, less the one thread always left to cheap
// requests (a pool full of heavy renders would make every other request wait for one of them to end).
function defaultInFlight() {
  return Math.max(1, Math.min(os.availableParallelism(), poolSize()) - 1);
}

// The client went away before its work began.
const GONE = Object.freeze({ gone: true });

class Busy extends Error {
  constructor(retryAfter) {
    super('the server is busy; try again later');
    this.retryAfter = retryAfter;
  }
}

// Two lanes of work, light and heavy, each with its own renders in flight and its own queue: a light request
// never waits behind a heavy one, and heavy ones never take the whole pool.
class Lanes {
  constructor({ maxInFlight, maxQueue }) {
    this.heavy = { limit: maxInFlight, running: 0, waiting: [], queue: maxQueue };
    // Light work takes microseconds; its bounds only keep a flood of it from filling the pool's queue, and are
    // wide (a bound near the pool's size left threads idle while requests were between their two calls).
    this.light = { limit: Math.max(64, 16 * maxInFlight), running: 0, waiting: [], queue: Math.max(4096, 16 * maxQueue) };
    this.heavyMs = 100; // moving average of a heavy render, for Retry-After
  }

  // Runs `work` (an async function) in the lane; rejects with Busy when the queue is full, and with Gone when
  // `gone()` says, by the time the work's turn comes, that nobody waits for it any more.
  run(heavy, work, gone) {
    const lane = heavy ? this.heavy : this.light;
    if (lane.running < lane.limit) return this.start(lane, heavy, work);
    if (lane.waiting.length >= lane.queue) return Promise.reject(new Busy(this.retryAfter()));
    return new Promise((resolve, reject) => {
      lane.waiting.push(() => {
        if (gone && gone()) {
          reject(GONE);
          return false;
        }
        this.start(lane, heavy, work).then(resolve, reject);
        return true;
      });
    });
  }

  // Without an async function: a request's promise hops cost as much as its other bookkeeping.
  start(lane, heavy, work) {
    lane.running++;
    const began = heavy ? performance.now() : 0;
    const release = () => {
      if (heavy) this.heavyMs += (performance.now() - began - this.heavyMs) / 8;
      lane.running--;
      while (lane.waiting.length > 0 && !lane.waiting.shift()());
    };
    let running;
    try {
      running = work();
    } catch (err) {
      release();
      return Promise.reject(err);
    }
    return running.then((value) => {
      release();
      return value;
    }, (err) => {
      release();
      throw err;
    });
  }

  // Seconds until the heavy queue has moved on by what it holds now.
  retryAfter() {
    const seconds = ((this.heavy.waiting.length + 1) * this.heavyMs) / this.heavy.limit / 1000;
    return Math.min(60, Math.max(1, Math.ceil(seconds)));
  }
}

module.exports = { imageSize, largestImage, Lanes, Busy, GONE, defaultInFlight, poolSize };
