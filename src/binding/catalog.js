'use strict';
// What the playground form needs to know: every symbology, an example of its data, and the options it takes
// with their kinds, ranges and choices.
const api = require('./api');
const { common } = require('./options');
const { byNumber } = require('./symbologies');

// Example data, valid for each symbology; `gs1` and `primary` where the symbology needs them.
const GS1_AI = '[01]09501101530003[3103]000123';
const HIBC = 'A123BJC5D6E71';
const composite = (primary) => ({ text: '[99]1234-abcd', gs1: true, primary });
const SAMPLES = {
  code11: '123-45', matrix2of5: '12345', interleaved2of5: '123456', iata2of5: '12345', datalogic2of5: '12345',
  industrial2of5: '12345', code39: 'CODE39', 'code39-extended': 'Code 39', ean13: '590123412345',
  'ean13-check': '5901234123457', 'gs1-128': { text: '[01]09501101530003[17]250101', gs1: true },
  codabar: 'A12345B', code128: 'Hello 123', leitcode: '2045703000360', identcode: '56310243031',
  code16k: 'Code 16K', code49: 'CODE 49', code93: 'CODE93', flattermarken: '1234', databar: '0950110153000',
  'databar-limited': '0950110153000', 'databar-expanded': { text: GS1_AI, gs1: true }, telepen: 'Telepen',
  upca: '72527273070', 'upca-check': '725272730706', upce: '0123456', 'upce-check': '01234565',
  postnet: '12345678901', 'msi-plessey': '1234567', fim: 'A', logmars: 'LOGMARS', pharmacode: '1234', pzn: '123456',
  'pharmacode-two-track': '1234', pdf417: 'PDF417 example', 'pdf417-compact': 'Compact PDF417',
  maxicode: 'MaxiCode example', qrcode: 'https://example.com', code128b: 'Hello', auspost: '12345678',
  'auspost-reply': '12345678', 'auspost-routing': '12345678', 'auspost-redirect': '12345678',
  isbn: '9780306406157', rm4scc: 'SN34RD1A', datamatrix: 'Data Matrix', ean14: '0950110153000',
  vin: '1M8GDM9AXKP042788', 'codablock-f': 'Codablock-F', nve18: '35012345000000001',
  japanpost: '15400233-16-4-205', koreapost: '12345', 'databar-stacked': '0950110153000',
  'databar-stacked-omni': '0950110153000', 'databar-expanded-stacked': { text: GS1_AI, gs1: true },
  planet: '12345678901', micropdf417: 'MicroPDF417', 'usps-imail': '01234567094987654321', plessey: '1234ABCD',
  'telepen-numeric': '123456', itf14: '0950110153000', kix: '2500GG30250', aztec: 'Aztec Code',
  daft: 'DAFTFDATFDATF', dpd: '%000393206219912345678101040', microqr: '12345', 'hibc-code128': HIBC,
  'hibc-code39': HIBC, 'hibc-datamatrix': HIBC, 'hibc-qrcode': HIBC, 'hibc-pdf417': HIBC, 'hibc-micropdf417': HIBC,
  'hibc-codablock-f': HIBC, 'hibc-aztec': HIBC, dotcode: 'DotCode', hanxin: 'Han Xin',
  mailmark: '11210012341234567AB19XY1A', 'aztec-runes': '25', code32: '12345678',
  'ean13-cc': composite('331234567890'), 'gs1-128-cc': composite('[01]09501101530003'),
  'databar-cc': composite('0950110153000'), 'databar-limited-cc': composite('0950110153000'),
  'databar-expanded-cc': composite('[01]09501101530003'), 'upca-cc': composite('72527273070'),
  'upce-cc': composite('0123456'), 'databar-stacked-cc': composite('0950110153000'),
  'databar-stacked-omni-cc': composite('0950110153000'),
  'databar-expanded-stacked-cc': composite('[01]09501101530003'), channel: '12345', codeone: 'Code One',
  gridmatrix: 'Grid Matrix', upnqr: 'UPNQR', ultracode: 'Ultracode', rmqr: 'rMQR',
};

function sampleOf(name) {
  const s = SAMPLES[name] || 'Hello';
  return typeof s === 'string' ? { text: s } : s;
}

// The common options that apply to a symbology, by its capabilities. `cmyk` only changes EPS and TIFF colour.
function commonOptions(sym) {
  const c = sym.capabilities;
  const names = ['scale'];
  if (!c.fixedRatio) names.push('height');
  names.push('quietZone', 'whitespace', 'border', 'box', 'bind', 'foreground', 'background', 'rotate');
  if (c.humanReadableText) names.push('showText', 'smallText', 'boldText');
  else names.push('caption');
  if (c.gs1) names.push('gs1');
  if (c.eci) names.push('eci');
  if (c.composite || sym.name === 'maxicode') names.push('primary');
  if (c.dots) names.push('dots', 'dotSize');
  if (c.readerInit) names.push('readerInit');
  names.push('escapes', 'cmyk');
  return names;
}

const DEFAULTS = { quietZone: true, scale: 1, foreground: '#000000', background: '#ffffff', rotate: 0, showText: true, dotSize: 0.8 };

function describeCommon(name) {
  const [kind, ...rest] = common[name];
  const doc = rest[rest.length - 1];
  const out = { name, kind: kind === 'bit' ? 'bool' : kind, doc };
  if (rest.length > 1 && typeof rest[0] === 'object') Object.assign(out, { min: rest[0].min, max: rest[0].max });
  if (kind === 'rotate') Object.assign(out, { kind: 'choice', choices: ['0', '90', '180', '270'] });
  // The standard zone, none, or a few common sizes in modules.
  if (kind === 'quietZone') Object.assign(out, { kind: 'choice', choices: ['true', 'false', '1', '2', '4', '10'] });
  if (Object.prototype.hasOwnProperty.call(DEFAULTS, name)) out.default = DEFAULTS[name];
  return out;
}

function describeOwn(name, def) {
  const out = { name, kind: def.kind, doc: def.doc, own: true };
  if (def.kind === 'int') Object.assign(out, { min: def.min, max: def.max });
  if (def.kind === 'choice') {
    // Named choices hide their numeric aliases ("L" rather than "1"); all-numeric ones stay as they are.
    const named = def.names.filter((n) => !/^\d+$/.test(n));
    out.choices = named.length ? named : def.names;
  }
  return out;
}

let cached;
function catalog() {
  if (!cached) {
    cached = api.symbologies().map((sym) => {
      const entry = byNumber.get(sym.id);
      return {
        id: sym.id,
        name: sym.name,
        display: sym.display,
        sample: sampleOf(sym.name),
        options: [
          ...Object.entries(entry.options).map(([name, def]) => describeOwn(name, def)),
          ...commonOptions(sym).map(describeCommon),
        ],
      };
    });
  }
  return cached;
}

module.exports = { catalog, SAMPLES };
