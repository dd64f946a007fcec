'use strict';
// Named options checked and turned into the settings array that the native render functions read.
const { byNumber, byName } = require('./symbologies');
const { quietZone } = require('./quiet-zone');

// Positions in the settings array (the same order as in main.cpp).
const S = {
  kind: 0, data: 1, symbology: 2, height: 3, whitespace: 4, border: 5, outputOptions: 6, foreground: 7,
  background: 8, scale: 9, option1: 10, option2: 11, option3: 12, showText: 13, caption: 14, inputMode: 15,
  eci: 16, primary: 17, rotate: 18, dotSize: 19, outfile: 20, whitespaceHeight: 21, dpi: 22, count: 23,
};

// What the native side produces.
const KIND = { svg: 0, eps: 1, image: 2, png: 3, matrix: 4, file: 5, size: 6 };

// Output option bits of the library.
const BIND = 0x0002, BOX = 0x0004, READER_INIT = 0x0010, SMALL_TEXT = 0x0020, BOLD_TEXT = 0x0040;
const CMYK = 0x0080, DOTS = 0x0100, SVG_PATHS = 0x2000;
const UNICODE_MODE = 1, GS1_MODE = 2, ESCAPE_MODE = 8;

// The options every symbology takes: [kind, limits or bit, description].
const common = {
  symbology: ['symbology', 'symbology name or number'],
  text: ['data', 'data to encode: a string (UTF-8) or a Uint8Array (bytes)'],
  scale: ['number', { min: 0.01, max: 100 }, 'size multiplier: 1 gives 2 pixels per module'],
  height: ['int', { min: 0, max: 2000 }, "symbol height in modules, 0 for the symbology's default"],
  quietZone: ['quietZone', { min: 0, max: 1000 },
    "quiet zone on all four sides: true the symbology's standard one (default), a number of modules, false none"],
  whitespace: ['int', { min: 0, max: 1000 }, 'extra space left and right, in modules'],
  border: ['int', { min: 0, max: 1000 }, 'thickness of the boundary bars or box, in modules'],
  box: ['bit', BOX, 'draw a box of `border` modules around the symbol'],
  bind: ['bit', BIND, 'draw boundary bars of `border` modules above and below the symbol'],
  foreground: ['colour', "bar colour, '#RRGGBB' or '#RRGGBBAA'"],
  background: ['colour', "space colour, '#RRGGBB' or '#RRGGBBAA'"],
  rotate: ['rotate', 'rotation in degrees: 0, 90, 180 or 270'],
  showText: ['bool', 'print the human-readable text (default true)'],
  caption: ['string', 'text printed under symbols that print none of their own'],
  gs1: ['bool', 'the text is GS1 data in bracket syntax, "[01]..."'],
  escapes: ['bool', 'process backslash escapes such as \\n, \\G and \\x41 in the text'],
  eci: ['int', { min: 0, max: 999999 }, 'Extended Channel Interpretation number, 0 for none'],
  primary: ['string', 'second message: the linear part of a GS1 Composite, the MaxiCode primary message'],
  dots: ['bit', DOTS, 'draw the modules as dots (matrix symbologies)'],
  dotSize: ['number', { min: 0.01, max: 20 }, 'dot diameter in modules for `dots`'],
  readerInit: ['bit', READER_INIT, 'mark the symbol as reader programming'],
  smallText: ['bit', SMALL_TEXT, 'human-readable text in the small font'],
  boldText: ['bit', BOLD_TEXT, 'human-readable text in bold'],
  cmyk: ['bit', CMYK, 'CMYK colour in EPS and TIFF output'],
  dpi: ['number', { min: 1, max: 100000 }, 'resolution written into PNG, TIFF and BMP files, in dots per inch'],
  moduleSize: ['number', { min: 0.001, max: 1000 }, 'SVG in millimetres: the width of one module, in mm'],
  svgStyle: ['svgStyle', "SVG drawing: 'paths' (default), one path per colour, or 'rects', a rect per bar as createStream writes"],
  onWarning: ['function', 'called with { code, message } when the symbol was made with a warning'],
};

const symbologyChoices = () => [...byName.keys()].join(', ');

function describe(value) {
  if (typeof value === 'string') return JSON.stringify(value.length > 40 ? `${value.slice(0, 40)}...` : value);
  if (typeof value === 'number' || typeof value === 'boolean' || value == null) return String(value);
  if (typeof value === 'function') return 'a function';
  if (Array.isArray(value)) return 'an array';
  return typeof value === 'object' ? 'an object' : typeof value;
}

function fail(message) {
  throw new TypeError(`barsmith: ${message}`);
}

function resolveSymbology(value) {
  let entry;
  if (typeof value === 'string') entry = byName.get(value.toLowerCase());
  else if (typeof value === 'number') entry = byNumber.get(value);
  else if (value === undefined) fail(`option "symbology" is required; one of: ${symbologyChoices()}`);
  if (!entry) {
    fail(`option "symbology" must be a symbology name or number, got ${describe(value)}; names: ${symbologyChoices()}`);
  }
  return entry;
}

function checkInt(name, value, min, max) {
  if (typeof value !== 'number' || !Number.isInteger(value) || value < min || value > max) {
    fail(`option "${name}" must be an integer from ${min} to ${max}, got ${describe(value)}`);
  }
  return value;
}

function checkNumber(name, value, min, max) {
  if (typeof value !== 'number' || !Number.isFinite(value) || value < min || value > max) {
    fail(`option "${name}" must be a number from ${min} to ${max}, got ${describe(value)}`);
  }
  return value;
}

function checkBool(name, value) {
  if (typeof value !== 'boolean') fail(`option "${name}" must be true or false, got ${describe(value)}`);
  return value;
}

function checkString(name, value, maxBytes) {
  if (typeof value !== 'string') fail(`option "${name}" must be a string, got ${describe(value)}`);
  if (value.includes('\0') || Buffer.byteLength(value) > maxBytes) {
    fail(`option "${name}" must be at most ${maxBytes} bytes of UTF-8 without U+0000, got ${describe(value)}`);
  }
  return value;
}

const COLOUR = /^#?([0-9a-fA-F]{6}|[0-9a-fA-F]{8})$/;

function checkColour(name, value) {
  const m = typeof value === 'string' && COLOUR.exec(value);
  if (!m) fail(`option "${name}" must be a colour '#RRGGBB' or '#RRGGBBAA', got ${describe(value)}`);
  return m[1];
}

function checkSymbologyOption(entry, name, def, value) {
  switch (def.kind) {
    case 'int': checkInt(name, value, def.min, def.max); break;
    case 'bool': checkBool(name, value); break;
    default:
      if (!def.map.has(value)) {
        fail(`option "${name}" of ${entry.name} must be one of ${def.names.map((n) => (typeof n === 'number' ? n : JSON.stringify(n))).join(', ')}` +
          `, got ${describe(value)}`);
      }
  }
  return def.encode(value);
}

function unknownOption(entry, name) {
  const valid = [...Object.keys(common), ...Object.keys(entry.options)].join(', ');
  fail(`unknown option ${JSON.stringify(name)} for ${entry.name}; valid options: ${valid}`);
}

// Checks the options and returns { request, onWarning }: the settings array for `kind` and the warning callback.
function settings(options, kind, outfile = '') {
  if (options === null || typeof options !== 'object' || Array.isArray(options)) {
    fail(`options must be an object such as { symbology: 'qrcode', text: 'Hello' }, got ${describe(options)}`);
  }
  const entry = resolveSymbology(Object.prototype.hasOwnProperty.call(options, 'symbology') ?
    options.symbology : undefined);
  const request = [kind, '', entry.id, 0, 0, 0, 0, '000000', 'ffffff', 1, -1, 0, 0, 1, '', 0, 0, '', 0, 0.8, outfile,
    0, 0];
  const slots = [undefined, undefined, undefined];
  let outputOptions = 0, inputMode = 0, gs1 = false, escapes = false, onWarning, svgPaths = true;
  let text, quiet = true, moduleSize;
  for (const name of Object.keys(options)) {
    const value = options[name];
    if (value === undefined) continue;
    const c = Object.prototype.hasOwnProperty.call(common, name) ? common[name] : undefined;
    if (!c) {
      const def = Object.prototype.hasOwnProperty.call(entry.options, name) ? entry.options[name] : undefined;
      if (!def) unknownOption(entry, name);
      const encoded = checkSymbologyOption(entry, name, def, value);
      const i = def.slot - 1;
      slots[i] = def.bits && slots[i] !== undefined ? slots[i] | encoded : encoded;
      continue;
    }
    switch (name) {
      case 'symbology': break;
      case 'text':
        if (typeof value !== 'string' && !(value instanceof Uint8Array)) {
          fail(`option "text" must be a string or a Uint8Array, got ${describe(value)}`);
        }
        text = value;
        break;
      case 'scale': request[S.scale] = checkNumber(name, value, c[1].min, c[1].max); break;
      case 'dotSize': request[S.dotSize] = checkNumber(name, value, c[1].min, c[1].max); break;
      case 'height': request[S.height] = checkInt(name, value, c[1].min, c[1].max); break;
      case 'whitespace': request[S.whitespace] = checkInt(name, value, c[1].min, c[1].max); break;
      case 'quietZone':
        if (typeof value !== 'boolean') {
          if (typeof value !== 'number' || !Number.isInteger(value) || value < c[1].min || value > c[1].max) {
            fail(`option "quietZone" must be true, false or a number of modules from ${c[1].min} to ${c[1].max}, ` +
              `got ${describe(value)}`);
          }
        }
        quiet = value;
        break;
      case 'dpi': request[S.dpi] = checkNumber(name, value, c[1].min, c[1].max); break;
      case 'moduleSize': moduleSize = checkNumber(name, value, c[1].min, c[1].max); break;
      case 'border': request[S.border] = checkInt(name, value, c[1].min, c[1].max); break;
      case 'eci': request[S.eci] = checkInt(name, value, c[1].min, c[1].max); break;
      case 'foreground': request[S.foreground] = checkColour(name, value); break;
      case 'background': request[S.background] = checkColour(name, value); break;
      case 'rotate':
        if (value !== 0 && value !== 90 && value !== 180 && value !== 270) {
          fail(`option "rotate" must be one of 0, 90, 180, 270, got ${describe(value)}`);
        }
        request[S.rotate] = value;
        break;
      case 'showText': request[S.showText] = checkBool(name, value) ? 1 : 0; break;
      case 'caption': request[S.caption] = checkString(name, value, 127); break;
      case 'primary': request[S.primary] = checkString(name, value, 127); break;
      case 'gs1': gs1 = checkBool(name, value); break;
      case 'escapes': escapes = checkBool(name, value); break;
      case 'svgStyle':
        if (value !== 'paths' && value !== 'rects') {
          fail(`option "svgStyle" must be 'paths' or 'rects', got ${describe(value)}`);
        }
        svgPaths = value === 'paths';
        break;
      case 'onWarning':
        if (typeof value !== 'function') fail(`option "onWarning" must be a function, got ${describe(value)}`);
        onWarning = value;
        break;
      default: // output option bits
        if (checkBool(name, value)) outputOptions |= c[1];
    }
  }
  if (text === undefined) fail('option "text" is required: a string or a Uint8Array');
  inputMode = gs1 ? GS1_MODE : typeof text === 'string' ? UNICODE_MODE : 0;
  if (escapes) inputMode |= ESCAPE_MODE;
  request[S.data] = text;
  request[S.inputMode] = inputMode;
  request[S.outputOptions] = svgPaths ? outputOptions | SVG_PATHS : outputOptions;
  if (slots[0] !== undefined) request[S.option1] = slots[0];
  if (slots[1] !== undefined) request[S.option2] = slots[1];
  if (slots[2] !== undefined) request[S.option3] = slots[2];
  const vector = kind === KIND.svg || kind === KIND.eps || /\.emf$/i.test(outfile);
  const zone = quietZone(entry.id, quiet, vector);
  request[S.whitespace] += zone.horizontal;
  request[S.whitespaceHeight] = zone.vertical;
  return { request, onWarning, entry, moduleSize };
}

module.exports = { settings, KIND, S, common };
