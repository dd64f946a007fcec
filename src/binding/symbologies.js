'use strict';
// The symbologies of the named API: number, stable name, display name, and the options each one takes,
// mapped onto the library's three symbology-specific settings (option 1, 2 and 3).

// Option definitions. `slot` is the setting written (1, 2 or 3); `encode` turns the checked value into
// the number written; definitions marked `bits` share their slot and are OR-ed together.
function int(slot, min, max, doc, encode = (v) => v) {
  return { slot, kind: 'int', min, max, doc, encode };
}
function flag(slot, on, doc, bits = false) {
  return { slot, kind: 'bool', doc, bits, encode: (v) => (v ? on : 0) };
}
// A choice among named values; names written as numbers are numbers.
function choice(slot, values, doc) {
  const map = new Map();
  for (const [name, value] of Object.entries(values)) map.set(/^\d+$/.test(name) ? Number(name) : name, value);
  return { slot, kind: 'choice', names: [...map.keys()], map, doc, encode: (v) => map.get(v) };
}

const mask = (max, doc) => ({ ...int(3, 0, max, doc, (v) => (v + 1) << 8), bits: true });
const fullMultibyte = flag(3, 200, 'pack byte data that form Shift JIS or GB 2312 pairs as double-byte characters', true);
const separator = int(3, 1, 4, 'height of the separator bars between rows, in modules');
const addonGap = (min) => int(2, min, 12, 'gap between the main symbol and an EAN/UPC add-on, in modules');
const checkDigit = flag(2, 1, 'add the optional check character');
const component = choice(1, { auto: 0, 'cc-a': 1, 'cc-b': 2, 'cc-c': 3 }, 'the 2D component type');

const qrOptions = {
  eccLevel: choice(1, { L: 1, M: 2, Q: 3, H: 4, 1: 1, 2: 2, 3: 3, 4: 4 }, 'error correction level'),
  version: int(2, 1, 40, 'symbol version (size), 1 to 40'),
  mask: mask(7, 'data mask, 0 to 7'),
  fullMultibyte,
};
const dataMatrixOptions = {
  version: int(2, 1, 48, 'symbol size number, 1 to 48'),
  shape: choice(3, { auto: 0, square: 100, dmre: 101 },
    "'square': square sizes only; 'dmre': rectangular extension sizes allowed too"),
};
const pdf417Options = {
  eccLevel: int(1, 0, 8, 'security level, 0 to 8'),
  columns: int(2, 1, 30, 'number of data columns, 1 to 30'),
};
const microPdf417Options = { columns: int(2, 1, 4, 'number of data columns, 1 to 4') };
const codablockOptions = {
  rows: int(1, 1, 44, 'number of rows, 1 to 44 (1: a single Code 128 row)'),
  columns: int(2, 9, 67, 'codewords per row, 9 to 67'),
  separator,
};
const aztecOptions = {
  eccLevel: int(1, 1, 4, 'error correction: at least 10 %, 23 %, 36 % or 50 % check words'),
  version: int(2, 1, 36, 'symbol size: 1 to 4 compact with that many layers, 5 to 36 full-range with version - 4 layers'),
};
const eanOptions = { addonGap: addonGap(7) };
const upcaOptions = { addonGap: addonGap(9) };
const code39Options = { checkDigit };
const stackedOptions = { separator };
const expandedStackedOptions = { columns: int(2, 1, 11, 'segment pairs per row, 1 to 11') };

// [number, name, display name, options, aliases]
const table = [
  [1, 'code11', 'Code 11', { checkDigits: choice(2, { 2: 0, 1: 1, 0: 2 }, 'number of check digits: 2, 1 or 0') }],
  [2, 'matrix2of5', 'Standard (Matrix) 2 of 5'],
  [3, 'interleaved2of5', 'Interleaved 2 of 5'],
  [4, 'iata2of5', 'IATA 2 of 5'],
  [6, 'datalogic2of5', 'Data Logic 2 of 5'],
  [7, 'industrial2of5', 'Industrial 2 of 5'],
  [8, 'code39', 'Code 39', code39Options],
  [9, 'code39-extended', 'Extended Code 39', code39Options],
  [13, 'ean13', 'EAN (EAN-13, EAN-8, add-ons)', eanOptions, ['ean', 'ean8']],
  [14, 'ean13-check', 'EAN, check digit supplied', eanOptions],
  [16, 'gs1-128', 'GS1-128'],
  [18, 'codabar', 'Codabar', { checkDigit }],
  [20, 'code128', 'Code 128'],
  [21, 'leitcode', 'Deutsche Post Leitcode'],
  [22, 'identcode', 'Deutsche Post Identcode'],
  [23, 'code16k', 'Code 16K', stackedOptions],
  [24, 'code49', 'Code 49', stackedOptions],
  [25, 'code93', 'Code 93'],
  [28, 'flattermarken', 'Flattermarken'],
  [29, 'databar', 'GS1 DataBar Omnidirectional'],
  [30, 'databar-limited', 'GS1 DataBar Limited'],
  [31, 'databar-expanded', 'GS1 DataBar Expanded'],
  [32, 'telepen', 'Telepen'],
  [34, 'upca', 'UPC-A', upcaOptions],
  [35, 'upca-check', 'UPC-A, check digit supplied', upcaOptions],
  [37, 'upce', 'UPC-E', eanOptions],
  [38, 'upce-check', 'UPC-E, check digit supplied', eanOptions],
  [40, 'postnet', 'POSTNET'],
  [47, 'msi-plessey', 'MSI Plessey', {
    checkDigit: choice(2, { none: 0, mod10: 1, 'mod10-mod10': 2, mod11: 3, 'mod11-mod10': 4 },
      'check digit scheme'),
  }],
  [49, 'fim', 'FIM'],
  [50, 'logmars', 'LOGMARS', code39Options],
  [51, 'pharmacode', 'Pharmacode One-Track'],
  [52, 'pzn', 'PZN'],
  [53, 'pharmacode-two-track', 'Pharmacode Two-Track'],
  [55, 'pdf417', 'PDF417', pdf417Options],
  [56, 'pdf417-compact', 'Compact PDF417', pdf417Options],
  [57, 'maxicode', 'MaxiCode', {
    mode: int(1, 2, 6, 'mode 2 to 6 (2 and 3 carry a structured primary message)'),
    scmVersion: int(2, 0, 99, 'structured carrier message version, prefixed to the secondary message', (v) => v + 1),
  }],
  [58, 'qrcode', 'QR Code', qrOptions],
  [60, 'code128b', 'Code 128 without subset switching (subset B)'],
  [63, 'auspost', 'Australia Post Standard Customer'],
  [66, 'auspost-reply', 'Australia Post Reply Paid'],
  [67, 'auspost-routing', 'Australia Post Routing'],
  [68, 'auspost-redirect', 'Australia Post Redirection'],
  [69, 'isbn', 'ISBN', eanOptions],
  [70, 'rm4scc', 'Royal Mail 4-State (RM4SCC)'],
  [71, 'datamatrix', 'Data Matrix', dataMatrixOptions],
  [72, 'ean14', 'EAN-14'],
  [73, 'vin', 'VIN', { importIndicator: flag(2, 1, 'encode the import indicator "I" after the start character') }],
  [74, 'codablock-f', 'Codablock-F', codablockOptions],
  [75, 'nve18', 'NVE-18'],
  [76, 'japanpost', 'Japanese Postal Code'],
  [77, 'koreapost', 'Korea Post'],
  [79, 'databar-stacked', 'GS1 DataBar Stacked'],
  [80, 'databar-stacked-omni', 'GS1 DataBar Stacked Omnidirectional'],
  [81, 'databar-expanded-stacked', 'GS1 DataBar Expanded Stacked', expandedStackedOptions],
  [82, 'planet', 'PLANET'],
  [84, 'micropdf417', 'MicroPDF417', microPdf417Options],
  [85, 'usps-imail', 'USPS Intelligent Mail'],
  [86, 'plessey', 'Plessey'],
  [87, 'telepen-numeric', 'Telepen Numeric'],
  [89, 'itf14', 'ITF-14'],
  [90, 'kix', 'KIX Code'],
  [92, 'aztec', 'Aztec Code', aztecOptions],
  [93, 'daft', 'DAFT Code'],
  [96, 'dpd', 'DPD Code'],
  [97, 'microqr', 'Micro QR Code', {
    eccLevel: choice(1, { L: 1, M: 2, Q: 3, 1: 1, 2: 2, 3: 3 }, 'error correction level'),
    version: choice(2, { M1: 1, M2: 2, M3: 3, M4: 4, 1: 1, 2: 2, 3: 3, 4: 4 }, 'symbol version M1 to M4'),
    mask: mask(3, 'data mask, 0 to 3'),
    fullMultibyte,
  }],
  [98, 'hibc-code128', 'HIBC Code 128'],
  [99, 'hibc-code39', 'HIBC Code 39'],
  [102, 'hibc-datamatrix', 'HIBC Data Matrix', dataMatrixOptions],
  [104, 'hibc-qrcode', 'HIBC QR Code', qrOptions],
  [106, 'hibc-pdf417', 'HIBC PDF417', pdf417Options],
  [108, 'hibc-micropdf417', 'HIBC MicroPDF417', microPdf417Options],
  [110, 'hibc-codablock-f', 'HIBC Codablock-F', codablockOptions],
  [112, 'hibc-aztec', 'HIBC Aztec Code', aztecOptions],
  [115, 'dotcode', 'DotCode', {
    columns: int(2, 5, 200, 'symbol width in dots, 5 to 200'),
    mask: mask(7, 'data mask, 0 to 3, or 4 to 7 for masks 0 to 3 with the corner dots forced dark'),
  }],
  [116, 'hanxin', 'Han Xin Code', {
    eccLevel: choice(1, { L1: 1, L2: 2, L3: 3, L4: 4, 1: 1, 2: 2, 3: 3, 4: 4 }, 'error correction level'),
    version: int(2, 1, 84, 'symbol version (size), 1 to 84'),
    mask: mask(3, 'data mask, 0 to 3'),
    fullMultibyte,
  }],
  [121, 'mailmark', 'Royal Mail Mailmark'],
  [128, 'aztec-runes', 'Aztec Runes'],
  [129, 'code32', 'Code 32 (Italian Pharmacode)'],
  [130, 'ean13-cc', 'GS1 Composite, EAN linear', { component, ...eanOptions }],
  [131, 'gs1-128-cc', 'GS1 Composite, GS1-128 linear', { component }],
  [132, 'databar-cc', 'GS1 Composite, DataBar Omnidirectional linear', { component }],
  [133, 'databar-limited-cc', 'GS1 Composite, DataBar Limited linear', { component }],
  [134, 'databar-expanded-cc', 'GS1 Composite, DataBar Expanded linear', { component }],
  [135, 'upca-cc', 'GS1 Composite, UPC-A linear', { component, ...upcaOptions }],
  [136, 'upce-cc', 'GS1 Composite, UPC-E linear', { component, ...eanOptions }],
  [137, 'databar-stacked-cc', 'GS1 Composite, DataBar Stacked linear', { component }],
  [138, 'databar-stacked-omni-cc', 'GS1 Composite, DataBar Stacked Omnidirectional linear', { component }],
  [139, 'databar-expanded-stacked-cc', 'GS1 Composite, DataBar Expanded Stacked linear',
    { component, ...expandedStackedOptions }],
  [140, 'channel', 'Channel Code', { channels: int(2, 3, 8, 'number of channels, 3 to 8') }],
  [141, 'codeone', 'Code One', {
    version: choice(2, { A: 1, B: 2, C: 3, D: 4, E: 5, F: 6, G: 7, H: 8, S: 9, T: 10,
      1: 1, 2: 2, 3: 3, 4: 4, 5: 5, 6: 6, 7: 7, 8: 8, 9: 9, 10: 10 }, 'symbol version A to H, S or T'),
  }],
  [142, 'gridmatrix', 'Grid Matrix', {
    eccLevel: int(1, 1, 5, 'error correction level, 1 to 5'),
    version: int(2, 1, 13, 'symbol version (size), 1 to 13'),
    fullMultibyte,
  }],
  [143, 'upnqr', 'UPNQR'],
  [144, 'ultracode', 'Ultracode', {
    eccLevel: int(1, 1, 6, 'error correction level, 1 to 6'),
    compression: flag(3, 128, 'compress the data'),
  }],
  [145, 'rmqr', 'Rectangular Micro QR (rMQR)', {
    eccLevel: choice(1, { M: 2, H: 4, 2: 2, 4: 4 }, 'error correction level'),
    version: int(2, 1, 38, 'symbol size: 1 to 32 a size, 33 to 38 automatic width at one height'),
    fullMultibyte,
  }],
];

const byNumber = new Map();
const byName = new Map();
for (const [id, name, display, options = {}, aliases = []] of table) {
  const entry = Object.freeze({ id, name, display, options: Object.freeze({ ...options }), aliases });
  byNumber.set(id, entry);
  byName.set(name, entry);
  for (const alias of aliases) byName.set(alias, entry);
}

module.exports = { byNumber, byName, table };
