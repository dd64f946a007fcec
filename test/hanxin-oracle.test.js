'use strict';
// Han Xin Code against bwip-js, module for module: every version and level filled to its last data
// codeword, with the masks forced, so that the block table, the interleaving, the placement, the masks
// and the structural information all show. The automatic mask is checked against penalties computed
// here from the masking rules.
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const { bwipRows, ourRows, firstDifference } = require('./oracle');
const { toMatrix } = require('..');
const tables = require('../tools/gen_hanxin_tables');

const { table } = tables.generate();
const dataCodewords = (version, level) => table[version - 1][level - 1].reduce((s, [n, d]) => s + n * d, 0);

// Binary data: 17 header bits and 8 per byte, so capacity - 4 bytes take capacity - 1 codewords, the
// most that fits. Every other byte is 0xFF, which neither starts nor ends a GB 18030 pair, so both
// sides keep the whole input in binary mode.
function filler(count, seed) {
  const bytes = new Uint8Array(count);
  for (let i = 0; i < count; i++) bytes[i] = i % 2 ? 0xff : 0x80 + ((i * 37 + seed) % 127);
  return bytes;
}
const caretBytes = (bytes) => Array.from(bytes, (b) => `^${String(b).padStart(3, '0')}`).join('');

const ours = (text, level, mask) => ourRows({ symbology: 'hanxin', text, eccLevel: level, mask });
// bwip-js numbers its masks from 1.
const theirs = (text, level, mask) => bwipRows('hanxin', caretBytes(text), { eclevel: `L${level}`, mask: mask + 1,
  parse: true });

// bwip-js takes some 100 ms for a version 84 symbol, so all four masks at every level are compared up to
// version 40; above it each level gets one mask and each version all four, mask (version + level) mod 4.
const kAllMasksUpTo = 40;
const masksFor = (version, level) => (version <= kAllMasksUpTo ? [0, 1, 2, 3] : [(version + level) % 4]);

// The masking penalty: each 1110101 or 1010111 in a row or column with three light modules (or the edge)
// before or after it adds 50, the scan going on two modules after its start; each run of three or more
// modules of one colour adds 4 per module.
const finderLike = [[1, 1, 1, 0, 1, 0, 1], [1, 0, 1, 0, 1, 1, 1]];
function linePenalty(line) {
  const n = line.length;
  const light = (i) => i < 0 || i >= n || line[i] === 0;
  const at = (start, pattern) => pattern.every((m, k) => line[start + k] === m);
  let penalty = 0;
  for (let start = 0; start + 7 <= n;) {
    if (at(start, finderLike[0]) || at(start, finderLike[1])) {
      const before = light(start - 1) && light(start - 2) && light(start - 3);
      const after = light(start + 7) && light(start + 8) && light(start + 9);
      if (before || after) penalty += 50;
      start += 2;
    } else {
      start += 1;
    }
  }
  for (let i = 0; i < n;) {
    let j = i;
    while (j < n && line[j] === line[i]) j++;
    if (j - i >= 3) penalty += 4 * (j - i);
    i = j;
  }
  return penalty;
}
function penalty(rows) {
  let total = 0;
  for (const row of rows) total += linePenalty(row);
  for (let c = 0; c < rows.length; c++) total += linePenalty(rows.map((row) => row[c]));
  return total;
}

test('the block table header is the one the generator writes from the table data', () => {
  assert.strictEqual(fs.readFileSync(tables.out, 'utf8'), tables.generate().text);
});

test('every version and level, filled, equals bwip-js with the masks forced', () => {
  let compared = 0;
  for (let version = 1; version <= 84; version++) {
    for (let level = 1; level <= 4; level++) {
      const data = filler(dataCodewords(version, level) - 4, 4 * version + level);
      for (const mask of masksFor(version, level)) {
        const mine = ours(data, level, mask);
        assert.strictEqual(mine.length, 21 + 2 * version, `version ${version} L${level}: automatic size`);
        const difference = firstDifference(mine, theirs(data, level, mask));
        assert.strictEqual(difference, null, `version ${version} L${level} mask ${mask}: ${difference}`);
        compared++;
      }
    }
  }
  assert.strictEqual(compared, kAllMasksUpTo * 16 + (84 - kAllMasksUpTo) * 4);
});

test('the automatic mask is the one with the lowest penalty, ties to the lower number', () => {
  for (let version = 1; version <= 84; version++) {
    for (let level = 1; level <= 4; level++) {
      const data = filler(dataCodewords(version, level) - 4, 4 * version + level);
      const forced = [0, 1, 2, 3].map((mask) => ours(data, level, mask));
      const scores = forced.map(penalty);
      const best = scores.indexOf(Math.min(...scores));
      const automatic = ours(data, level, undefined);
      assert.strictEqual(firstDifference(automatic, forced[best]), null,
        `version ${version} L${level}: penalties ${scores.join(' ')}, expected mask ${best}`);
    }
  }
});

test('one byte past the capacity takes the next version, and past version 84 fails', () => {
  const tooLong = { message: 'Error 541: Input too long for selected error correction level' };
  for (let version = 1; version <= 84; version++) {
    for (let level = 1; level <= 4; level++) {
      const data = filler(dataCodewords(version, level) - 3, version);
      const where = `version ${version} L${level}`;
      if (version < 84) {
        assert.strictEqual(toMatrix({ symbology: 'hanxin', text: data, eccLevel: level }).width, 23 + 2 * version, where);
        assert.throws(() => toMatrix({ symbology: 'hanxin', text: data, eccLevel: level, version }),
          { message: 'Error 542: Input too long for selected symbol size' }, where);
      } else {
        assert.throws(() => toMatrix({ symbology: 'hanxin', text: data, eccLevel: level }), tooLong, where);
      }
    }
  }
  assert.strictEqual(dataCodewords(84, 4), 1554);
});
