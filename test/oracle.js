'use strict';
// bwip-js, a generator written apart from this project, as a test oracle: its raw() module rows beside
// ours from toMatrix. Only module rows are compared; bwip-js is never used at run time.
const bwipjs = require('bwip-js');
const barsmith = require('..');

// The module rows bwip-js makes for (bcid, text, options): arrays of 0 and 1, dark = 1. `pixs` holds each
// stored row once, even where `pixy` counts a stacked code's rows at their height.
function bwipRows(bcid, text, options = {}) {
  const [sym] = bwipjs.raw(bcid, text, options);
  if (!sym.pixs || !sym.pixx) throw new Error(`bwip-js ${bcid} gives no module matrix`);
  const rows = [];
  for (let y = 0; y < sym.pixs.length / sym.pixx; y++) rows.push(Array.from(sym.pixs.slice(y * sym.pixx, (y + 1) * sym.pixx)));
  return rows;
}

// Our module rows for the named options, as arrays of 0 and 1.
function ourRows(options) {
  return barsmith.toMatrix(options).rows.map((r) => Array.from(r, (m) => (m ? 1 : 0)));
}

// Removes consecutive repeats of a row: bwip-js repeats a row once per unit of its height where a
// matrix holds it once.
function uniqueRows(rows) {
  return rows.filter((r, i) => i === 0 || r.join('') !== rows[i - 1].join(''));
}

// Takes `left` and `right` columns off every row, and `top` and `bottom` rows: a quiet zone or a
// border that one side puts into its rows and the other leaves to the renderer.
function trim(rows, { left = 0, right = 0, top = 0, bottom = 0 } = {}) {
  return rows.slice(top, rows.length - bottom).map((r) => r.slice(left, r.length - right));
}

// The rows as text, one line a row, for assertion messages that show where two symbols differ.
function picture(rows) {
  return rows.map((r) => r.map((m) => (m ? '#' : '.')).join('')).join('\n');
}

// The first place where two symbols differ, or null when they are equal module for module.
function firstDifference(ours, theirs) {
  if (ours.length !== theirs.length) return `rows: ours ${ours.length}, bwip-js ${theirs.length}`;
  for (let y = 0; y < ours.length; y++) {
    if (ours[y].length !== theirs[y].length) return `row ${y} width: ours ${ours[y].length}, bwip-js ${theirs[y].length}`;
    for (let x = 0; x < ours[y].length; x++) {
      if (ours[y][x] !== theirs[y][x]) return `row ${y} column ${x}: ours ${ours[y][x]}, bwip-js ${theirs[y][x]}`;
    }
  }
  return null;
}

module.exports = { bwipjs, bwipRows, ourRows, uniqueRows, trim, picture, firstDifference };
