'use strict';
// The WebAssembly engine: the library built by tools/build-wasm.js, driven through the exports of
// src/wasm/engine.cpp, with render(request) answering the settings array of src/binding/options.js with
// the same result object as the native module's render. Runs unchanged in Node.js, browsers and workers.
const { zlibSync } = require('fflate');
const { S, KIND } = require('../binding/options');

// Result fields of engine.cpp.
const R = {
  message: 0, document: 1, bitmap: 2, bitmapWidth: 3, bitmapHeight: 4, encoded: 5, rowHeight: 6, rows: 7,
  width: 8, height: 9, text: 10,
};

const MAX_INPUT = 17400; // the most bytes the library takes

// The record's settings, in the order of engine.cpp's field offsets: [settings index, type]; a number type
// is the size of a zero-terminated string field.
const FIELDS = [[S.symbology, 'i32'], [S.height, 'i32'], [S.whitespace, 'i32'], [S.border, 'i32'],
  [S.outputOptions, 'i32'], [S.foreground, 10], [S.background, 10], [S.scale, 'f32'], [S.option1, 'i32'],
  [S.option2, 'i32'], [S.option3, 'i32'], [S.showText, 'i32'], [S.caption, 128], [S.inputMode, 'i32'],
  [S.eci, 'i32'], [S.primary, 128], [S.dotSize, 'f32'], [S.whitespaceHeight, 'i32'], [S.dpi, 'f32']];

const ROW_BYTES = 143; // bytes per row of the library's module matrix
const ULTRA = 144; // Ultracode: matrix cells are colour numbers, not bits

// The module's imports: a no-op for the memory growth notice (views are renewed at each call), and for the
// system calls the library only makes when writing files, which this engine never asks for, ENOSYS.
function imports() {
  const stub = (name) => (name === 'proc_exit' ? (code) => { throw new Error(`barsmith: the library exited (${code})`); }
    : name === 'emscripten_notify_memory_growth' ? () => {} : () => 52);
  const space = () => new Proxy({}, { get: (_, name) => stub(name) });
  return { env: space(), wasi_snapshot_preview1: space() };
}

const encoder = new TextEncoder();
const decoder = new TextDecoder();
const toBytes = typeof Buffer === 'function' ? (u8) => Buffer.from(u8.buffer, u8.byteOffset, u8.length) : (u8) => u8;

function hexDigit(c) {
  if (c >= 48 && c <= 57) return c - 48;
  if (c >= 97 && c <= 102) return c - 87;
  if (c >= 65 && c <= 70) return c - 55;
  return 0;
}
const hexByte = (s, i) => hexDigit(s.charCodeAt(i)) * 16 + hexDigit(s.charCodeAt(i + 1));

// RGBA of every colour code of the bitmap, as in the native module: "0" background, "1" foreground, the
// Ultracode letters their pure colours with the foreground's alpha. Returns rgba[256 * 4] and whether a
// colour is translucent.
const ULTRA_RGB = { C: [0, 255, 255], B: [0, 0, 255], M: [255, 0, 255], R: [255, 0, 0], Y: [255, 255, 0],
  G: [0, 255, 0], K: [0, 0, 0], W: [255, 255, 255] };
function colours(fg, bg) {
  const fa = fg.length > 6 ? hexByte(fg, 6) : 255, ba = bg.length > 6 ? hexByte(bg, 6) : 255;
  const rgba = new Uint8Array(256 * 4);
  for (let i = 0; i < 256; i++) rgba[i * 4 + 3] = fa;
  for (const [letter, rgb] of Object.entries(ULTRA_RGB)) rgba.set(rgb, letter.charCodeAt(0) * 4);
  rgba.set([hexByte(bg, 0), hexByte(bg, 2), hexByte(bg, 4), ba], 48 * 4);
  rgba.set([hexByte(fg, 0), hexByte(fg, 2), hexByte(fg, 4)], 49 * 4);
  return { rgba, alpha: fg.length > 6 || bg.length > 6 };
}

function imageOf(codes, t) {
  const out = new Uint8Array(codes.length * 4);
  const words = new Uint32Array(out.buffer);
  const table = new Uint32Array(t.rgba.buffer);
  for (let i = 0; i < codes.length; i++) words[i] = table[codes[i]];
  return out;
}

const CRC_TABLE = new Int32Array(256);
for (let n = 0; n < 256; n++) {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  CRC_TABLE[n] = c;
}
function crc32(bytes, start, end) {
  let c = -1;
  for (let i = start; i < end; i++) c = CRC_TABLE[(c ^ bytes[i]) & 0xff] ^ (c >>> 8);
  return (c ^ -1) >>> 0;
}

// PNG scanlines, each behind filter byte 0: palette indices at the smallest bit depth that holds the colours
// present, or RGBA when a colour is translucent. Returns { rows, colourType, depth, palette }.
function pngRows(codes, width, height, t) {
  if (t.alpha) {
    const rows = new Uint8Array(height * (1 + 4 * width));
    const table = new Uint32Array(t.rgba.buffer);
    const view = new DataView(rows.buffer);
    let p = 0;
    for (let y = 0; y < height; y++) {
      p++;
      for (let x = 0; x < width; x++, p += 4) view.setUint32(p, table[codes[y * width + x]], true);
    }
    return { rows, colourType: 6, depth: 8, palette: null };
  }
  const present = new Uint8Array(256);
  for (let i = 0; i < codes.length; i++) present[codes[i]] = 1;
  const order = [48, 49];
  for (let code = 0; code < 256; code++) if (present[code] && code !== 48 && code !== 49) order.push(code);
  const index = new Uint8Array(256);
  const palette = new Uint8Array(order.length * 3);
  order.forEach((code, i) => {
    index[code] = i;
    palette.set(t.rgba.subarray(code * 4, code * 4 + 3), i * 3);
  });
  const depth = order.length <= 2 ? 1 : order.length <= 4 ? 2 : order.length <= 16 ? 4 : 8;
  const rowBytes = (width * depth + 7) >> 3;
  const perByte = 8 / depth;
  const rows = new Uint8Array(height * (1 + rowBytes));
  for (let y = 0, p = 0; y < height; y++, p += 1 + rowBytes) {
    const row = y * width;
    for (let x = 0; x < width; x++) {
      rows[p + 1 + ((x / perByte) | 0)] |= index[codes[row + x]] << (8 - depth * (1 + (x % perByte)));
    }
  }
  return { rows, colourType: 3, depth, palette };
}

function chunk(type, data) {
  const out = new Uint8Array(12 + data.length);
  const view = new DataView(out.buffer);
  view.setUint32(0, data.length);
  for (let i = 0; i < 4; i++) out[4 + i] = type.charCodeAt(i);
  out.set(data, 8);
  view.setUint32(8 + data.length, crc32(out, 4, 8 + data.length));
  return out;
}

// pHYs: the physical pixel size, in pixels per metre, when a resolution is asked for (the record holds a
// float, so the figure is rounded as the native module rounds it).
function physChunk(dpi) {
  const perMetre = Math.round(Math.min(Math.fround(dpi), 1e6) / 0.0254);
  const phys = new Uint8Array(9);
  const view = new DataView(phys.buffer);
  view.setUint32(0, perMetre);
  view.setUint32(4, perMetre);
  phys[8] = 1; // the unit is the metre
  return chunk('pHYs', phys);
}

function pngFile(png, width, height, dpi) {
  const ihdr = new Uint8Array(13);
  const view = new DataView(ihdr.buffer);
  view.setUint32(0, width);
  view.setUint32(4, height);
  ihdr[8] = png.depth;
  ihdr[9] = png.colourType;
  const parts = [Uint8Array.of(0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a), chunk('IHDR', ihdr)];
  if (png.palette) parts.push(chunk('PLTE', png.palette));
  if (dpi > 0) parts.push(physChunk(dpi));
  parts.push(chunk('IDAT', zlibSync(png.rows, { level: 6 })), chunk('IEND', new Uint8Array(0)));
  const out = new Uint8Array(parts.reduce((n, p) => n + p.length, 0));
  let at = 0;
  for (const p of parts) {
    out.set(p, at);
    at += p.length;
  }
  return out;
}

// The engine over an instance of the module.
function engineOf(instance) {
  const wasm = instance.exports;
  const input = wasm.input();
  const offsets = FIELDS.map((_, i) => wasm.field_offset(i));
  if (offsets.includes(-1)) throw new Error('barsmith: barsmith.wasm does not match src/wasm/engine.js; rebuild it');
  let memory = new Uint8Array(wasm.memory.buffer), view = new DataView(memory.buffer);
  const heap = () => {
    if (memory.buffer !== wasm.memory.buffer) memory = new Uint8Array(wasm.memory.buffer), view = new DataView(memory.buffer);
    return memory;
  };

  const cString = (ptr) => {
    const m = heap();
    return decoder.decode(m.subarray(ptr, m.indexOf(0, ptr)));
  };

  // Copies at most size - 1 bytes of a string's UTF-8 form into a field, and the zero that ends it (the
  // library reads the fields as strings); anything else leaves the field empty.
  function stringField(m, value, at, size) {
    const written = typeof value === 'string' ? encoder.encodeInto(value, m.subarray(at, at + size - 1)).written : 0;
    m[at + written] = 0;
  }

  // The request's settings written into a fresh record; false when memory ran out.
  function fill(request) {
    const symbol = wasm.record();
    if (!symbol) return false;
    const m = heap();
    FIELDS.forEach(([index, type], i) => {
      const at = symbol + offsets[i];
      if (type === 'i32') view.setInt32(at, request[index], true);
      else if (type === 'f32') view.setFloat32(at, request[index], true);
      else stringField(m, request[index], at, type);
    });
    return true;
  }

  // The input bytes, zero-terminated (the library reads a length of 0 as "up to the first zero"); longer
  // input is cut just past what the library accepts, so that it refuses it.
  function data(value) {
    const m = heap();
    let n;
    if (value instanceof Uint8Array) {
      n = Math.min(value.length, MAX_INPUT + 1);
      m.set(value.subarray(0, n), input);
    } else {
      const capacity = Math.min(value.length * 3, MAX_INPUT + 4);
      n = encoder.encodeInto(value, m.subarray(input, input + capacity)).written;
    }
    m[input + n] = 0;
    return n;
  }

  function render(request) {
    const kind = request[S.kind];
    const length = data(request[S.data]);
    const code = fill(request) ? wasm.render(kind, length, request[S.rotate]) : 11;
    const out = { code, message: cString(wasm.result(R.message)) };
    if (code >= 5) return out;
    switch (kind) {
      case KIND.svg:
      case KIND.eps:
        out.data = cString(wasm.result(R.document));
        break;
      case KIND.image:
      case KIND.png: {
        const width = wasm.result(R.bitmapWidth), height = wasm.result(R.bitmapHeight);
        out.width = width;
        out.height = height;
        const bitmap = wasm.result(R.bitmap);
        if (!bitmap) break;
        const codes = heap().subarray(bitmap, bitmap + width * height);
        const t = colours(request[S.foreground], request[S.background]);
        out.data = toBytes(kind === KIND.image ? imageOf(codes, t) : pngFile(pngRows(codes, width, height, t), width, height, request[S.dpi]));
        break;
      }
      case KIND.matrix: {
        const rows = wasm.result(R.rows), width = wasm.result(R.width);
        out.width = width;
        out.height = wasm.result(R.height);
        out.text = cString(wasm.result(R.text));
        const m = heap();
        const heights = new Int32Array(m.buffer, wasm.result(R.rowHeight), rows);
        out.rowHeights = Array.from(heights);
        const encoded = wasm.result(R.encoded);
        const cells = new Uint8Array(rows * width);
        const colour = request[S.symbology] === ULTRA;
        for (let r = 0, p = 0; r < rows; r++) {
          const row = encoded + r * ROW_BYTES;
          for (let c = 0; c < width; c++) cells[p++] = colour ? m[row + c] : (m[row + (c >> 3)] >> (c & 7)) & 1;
        }
        out.data = toBytes(cells);
        break;
      }
      default: break;
    }
    return out;
  }

  return {
    render,
    capabilities: (id) => wasm.capabilities(id) >>> 0,
    version: () => wasm.version(),
  };
}

module.exports = { imports, engineOf };
