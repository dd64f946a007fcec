'use strict';
// The standard quiet zone of every symbology, in modules on each of the four sides, and its conversion
// into the renderer's whitespace settings.

// [quiet zone, the renderer lays out the left and right zones itself]: for those (EAN/UPC, ITF-14,
// Code 16K, Code 49, Codablock-F) the value is the zone above and below.
const BUILT_IN = true;
const ZONES = new Map([
  // Code 11: USS Code 11, 10X.
  [1, [10]],
  // Two-of-five family: ISO/IEC 16390 (Interleaved 2 of 5) and the AIM two-of-five standards, 10X.
  [2, [10]], [3, [10]], [4, [10]], [6, [10]], [7, [10]],
  // Code 39 and Extended Code 39: ISO/IEC 16388, 10X.
  [8, [10]], [9, [10]],
  // EAN-13, EAN-8 and ISBN: ISO/IEC 15420 zones left and right (EAN-13 11X and 7X, EAN-8 7X each, add-ons
  // 7X and 5X) are drawn by the renderer; 7X, the smallest main-symbol zone, above and below.
  [13, [7, BUILT_IN]], [14, [7, BUILT_IN]],
  // GS1-128: GS1 General Specifications, 10X.
  [16, [10]],
  // Codabar: ANSI/AIM BC3 (USS-Codabar), 10X.
  [18, [10]],
  // Code 128: ISO/IEC 15417, 10X.
  [20, [10]],
  // Leitcode and Identcode (Interleaved 2 of 5): ISO/IEC 16390, 10X.
  [21, [10]], [22, [10]],
  // Code 16K: ANSI/AIM BC7 (USS-16K), 10X leading and 1X trailing drawn by the renderer; 1X above and below.
  [23, [1, BUILT_IN]],
  // Code 49: ANSI/AIM BC6 (USS-49), 10X leading and 1X trailing drawn by the renderer; 1X above and below.
  [24, [1, BUILT_IN]],
  // Code 93: ANSI/AIM BC5 (USS-93), 10X.
  [25, [10]],
  // Flattermarken: no standard sets a zone; none.
  [28, [0]],
  // GS1 DataBar: ISO/IEC 24724 needs no quiet zone beyond the symbol's own 1X guard spaces; 1X.
  [29, [1]], [30, [1]], [31, [1]], [79, [1]], [80, [1]], [81, [1]],
  // Telepen: SB Electronic Systems' Telepen standard, 10X.
  [32, [10]], [87, [10]],
  // UPC-A: ISO/IEC 15420 9X left and right, drawn by the renderer; 9X above and below.
  [34, [9, BUILT_IN]], [35, [9, BUILT_IN]],
  // UPC-E: ISO/IEC 15420 9X left and 7X right, drawn by the renderer; 7X above and below.
  [37, [7, BUILT_IN]], [38, [7, BUILT_IN]],
  // POSTNET and PLANET: USPS DMM 708.4, 1/8 inch at 22 bars an inch (a bar and a space, 2 modules): 6X.
  [40, [6]], [82, [6]],
  // MSI Plessey and Plessey: MSI Data Corporation's symbology standard, 12X.
  [47, [12]], [86, [12]],
  // FIM: USPS DMM 708.9 places the pattern at the envelope's edge; none.
  [49, [0]],
  // LOGMARS: MIL-STD-1189B (Code 39), 10X.
  [50, [10]],
  // Pharmacode and two-track Pharmacode: Laetus, 6 mm at a 0.5 mm narrow bar: 12X.
  [51, [12]], [53, [12]],
  // PZN (Code 39): ISO/IEC 16388, 10X.
  [52, [10]],
  // PDF417 and compact PDF417: ISO/IEC 15438, 2X on every side.
  [55, [2]], [56, [2]],
  // MaxiCode: ISO/IEC 16023, 1X on every side.
  [57, [1]],
  // QR Code: ISO/IEC 18004, 4X on every side.
  [58, [4]],
  // Code 128 subset B: ISO/IEC 15417, 10X.
  [60, [10]],
  // Australia Post 4-state codes: Customer Barcode Technical standard, 6 mm at a 2 mm bar pitch
  // (2 modules): 6X.
  [63, [6]], [66, [6]], [67, [6]], [68, [6]],
  // ISBN (EAN-13): ISO/IEC 15420 as EAN-13.
  [69, [7, BUILT_IN]],
  // RM4SCC: Royal Mail's 4-state standard, 2 mm at a 1 mm bar pitch (2 modules): 4X.
  [70, [4]],
  // Data Matrix: ISO/IEC 16022, 1X on every side.
  [71, [1]],
  // EAN-14 (GS1-128): GS1 General Specifications, 10X.
  [72, [10]],
  // VIN (Code 39): ISO/IEC 16388, 10X.
  [73, [10]],
  // Codablock-F: AIM Europe's Codablock F standard, 10X left and right drawn by the renderer; 1X above
  // and below.
  [74, [1, BUILT_IN]],
  // NVE-18 (GS1-128): GS1 General Specifications, 10X.
  [75, [10]],
  // Japan Post: Japan Post's customer barcode standard, 2 mm at a 1.2 mm bar pitch (2 modules): 4X.
  [76, [4]],
  // Korea Post: Korea Post's barcode standard, 10X.
  [77, [10]],
  // MicroPDF417: ISO/IEC 24728, 1X on every side.
  [84, [1]],
  // USPS Intelligent Mail: USPS-B-3200, 1/8 inch at 22 bars an inch (2 modules): 6X.
  [85, [6]],
  // ITF-14: GS1 General Specifications, 10X left and right drawn by the renderer inside the bearer bars;
  // none above and below, where the bearer bars are.
  [89, [0, BUILT_IN]],
  // KIX: PostNL (RM4SCC), 2 mm at a 1 mm bar pitch (2 modules): 4X.
  [90, [4]],
  // Aztec Code: ISO/IEC 24778 needs no quiet zone; none.
  [92, [0]],
  // DAFT: no standard sets a zone; as RM4SCC, 4X.
  [93, [4]],
  // DPD (Code 128): ISO/IEC 15417, 10X.
  [96, [10]],
  // Micro QR Code: ISO/IEC 18004, 2X on every side.
  [97, [2]],
  // HIBC: the zones of the carrier symbology (Code 128, Code 39, Data Matrix, QR Code, PDF417,
  // MicroPDF417, Codablock-F, Aztec Code).
  [98, [10]], [99, [10]], [102, [1]], [104, [4]], [106, [2]], [108, [1]], [110, [1, BUILT_IN]], [112, [0]],
  // DotCode: AIM ISS DotCode, 3X on every side.
  [115, [3]],
  // Han Xin Code: ISO/IEC 20830, 3X on every side.
  [116, [3]],
  // Royal Mail Mailmark: Royal Mail's Mailmark standard, 2 mm at a 1 mm bar pitch (2 modules): 4X.
  [121, [4]],
  // Aztec Runes: ISO/IEC 24778, none.
  [128, [0]],
  // Code 32 (Code 39): ISO/IEC 16388, 10X.
  [129, [10]],
  // GS1 Composite: ISO/IEC 24723, the zones of the linear component.
  [130, [7, BUILT_IN]], [131, [10]], [132, [1]], [133, [1]], [134, [1]], [135, [9, BUILT_IN]],
  [136, [7, BUILT_IN]], [137, [1]], [138, [1]], [139, [1]],
  // Channel Code: AIM USS Channel Code, 1X.
  [140, [1]],
  // Code One: AIM USS Code One, 1X on every side.
  [141, [1]],
  // Grid Matrix: AIMD014 Grid Matrix, 6X on every side.
  [142, [6]],
  // UPNQR (QR Code): ISO/IEC 18004, 4X on every side.
  [143, [4]],
  // Ultracode: AIM ISS Ultracode, 1X on every side.
  [144, [1]],
  // rMQR: ISO/IEC 23941, 2X on every side.
  [145, [2]],
]);

// Whitespace units of one MaxiCode module (a hexagon column): the raster renderer counts a fifth of a
// column, the vector renderer 1 / 1.23 of one (rounded up to a whole unit).
const MAXICODE_UNITS = { raster: 5, vector: 2 };

// The modules of quiet zone `value` (true: the standard one, a number: that many, false: none) as
// { horizontal, vertical } whitespace for symbology `id` in the raster or the vector renderer.
function quietZone(id, value, vector) {
  if (value === false || value === 0) return { horizontal: 0, vertical: 0 };
  const [standard, builtIn] = ZONES.get(id) || [0];
  const modules = value === true ? standard : value;
  const units = id === 57 ? modules * MAXICODE_UNITS[vector ? 'vector' : 'raster'] : modules;
  return { horizontal: value === true && builtIn ? 0 : units, vertical: units };
}

module.exports = { quietZone, ZONES };
