'use strict';
// GS1 DataBar and GS1 Composite beside bwip-js, module for module: the separator rows of the stacked
// forms and the 2D components of the composites (CC-A row address patterns, CC-B and CC-C, the alignment
// over each linear component and the separator between them) are checked by no reader here.
const test = require('node:test');
const assert = require('node:assert');
const { bwipjs, ourRows, picture, firstDifference } = require('./oracle');

// bwip-js's rows for (bcid, text): one row a matrix row, separators included as we hold them, followed by
// light rows up to its image height, which are layout only and dropped. One-row symbols come as bar and
// space widths, starting with a bar. Its GS1 lint (which AIs go together) is its policy, not the
// symbol's, and is turned off: our own GS1 verification runs on every input.
function theirRows(bcid, text, options = {}) {
  const [sym] = bwipjs.raw(bcid, text, { dontlint: true, ...options });
  if (!sym.pixs) {
    const row = [];
    sym.sbs.forEach((w, i) => { for (let k = 0; k < w; k++) row.push(i % 2 ? 0 : 1); });
    return [row];
  }
  const rows = [];
  for (let y = 0; y < sym.pixy; y++) rows.push(Array.from(sym.pixs.slice(y * sym.pixx, (y + 1) * sym.pixx)));
  while (rows.length && rows[rows.length - 1].every((m) => !m)) rows.pop();
  return rows;
}

const parens = (s) => s.replace(/\[/g, '(').replace(/\]/g, ')');

function assertSame(ours, theirs, what) {
  const d = firstDifference(ours, theirs);
  assert.strictEqual(d, null, `${what}: ${d}\nours:\n${picture(ours)}\nbwip-js:\n${picture(theirs)}`);
}

// Run lengths of `row` over columns [from, to).
function runs(row, from, to) {
  const out = [];
  for (let x = from; x < to; x++) {
    if (x > from && row[x] === row[x - 1]) out[out.length - 1]++;
    else out.push(1);
  }
  return out;
}

// ---------------------------------------------------------------------------------------------
// DataBar Expanded Stacked

// Symbol characters of an Expanded symbol (check character included) from its one-row width.
function expandedChars(data) {
  const width = ourRows({ symbology: 'databar-expanded', text: data, gs1: true })[0].length;
  for (let c = 3; c <= 22; c++) if (4 + 17 * c + 15 * Math.ceil(c / 2) === width) return c;
  throw new Error(`no character count for width ${width}`);
}

// Expanded Stacked inputs from 4 to 22 symbol characters: method 2 (general field only) and the
// compressed GTIN methods.
const stackedData = [];
const letters = 'ABCDEFGHIJKLMNOPQRSTUVWXYZ';
for (let n = 1; n <= 36; n++) {
  stackedData.push(`[10]${letters.slice(0, Math.min(n, 20))}${n > 20 ? `[21]${letters.slice(0, n - 20)}` : ''}`);
}
stackedData.push('[10]ABCDEFGHIJKLMNOPQRST[21]1', '[01]98898765432106[3202]012345[15]991231',
  '[01]00012345678905[10]ABC123[21]XYZ', '[10]12345678901234567890[21]12345678901234567890[22]12345678901234567890');

test('Expanded Stacked: 1 to 11 pairs a row and every last row equal bwip-js', () => {
  const seen = new Set();
  const padded = new Set();
  for (const data of stackedData) {
    const natural = expandedChars(data);
    for (let columns = 1; columns <= 11; columns++) {
      const what = `${columns} pairs a row, ${data}`;
      const ours = ourRows({ symbology: 'databar-expanded-stacked', text: data, gs1: true, columns });
      const theirs = theirRows('databarexpandedstacked', parens(data), { segments: 2 * columns });
      // A last row of one character gets a second one (eleven pairs a row: the rounding of two pairs).
      const perRow = columns <= 10 ? 2 * columns : 4;
      const chars = natural % perRow === 1 ? natural + 1 : natural;
      if (columns === 11 && chars > natural) {
        // bwip-js rounds eleven pairs a row as eleven: every such symbol is one row, so it never pads. We
        // round as two pairs do and carry one character more, after the last finder: 17 modules.
        assert.strictEqual(ours.length, 1, what);
        assert.strictEqual(ours[0].length, theirs[0].length + 17, what);
        padded.add(natural);
        continue;
      }
      assertSame(ours, theirs, what);

      // The last row's case, as the standard lays it out: rows are read left to right when odd-numbered
      // or when a row holds an odd number of pairs; an even-numbered last row that would be read right
      // to left with an odd number of pairs is read left to right instead, shifted one module right.
      const rows = Math.ceil(chars / (2 * columns));
      assert.strictEqual(ours.length, 4 * rows - 3, what);
      const segments = chars - 2 * columns * (rows - 1);
      const pairs = Math.ceil(segments / 2);
      const reversed = rows % 2 === 0 && columns % 2 === 0;
      const lastRow = rows === 1 ? 'one row' : reversed && pairs % 2 === 1 ? 'shifted' :
        reversed ? 'right to left' : 'left to right';
      seen.add(`${rows % 2 ? 'odd' : 'even'} rows`);
      seen.add(`last row of ${segments % 2 ? 'odd' : 'even'} segments`);
      seen.add(lastRow);
      seen.add(`${lastRow}, ${segments % 2 ? 'odd' : 'even'} segments`);
      if (lastRow === 'shifted') {
        // The shifted row starts one module right; so does the light edge of the separator above it.
        const last = ours[ours.length - 1], above = ours[ours.length - 2];
        assert.deepStrictEqual([last[0], above[0], above[1], above[2], above[3], above[4]], [0, 0, 0, 0, 0, 0], what);
      }
    }
  }
  assert.deepStrictEqual([...padded].sort((a, b) => a - b), [5, 9, 13, 17, 21]);
  for (const c of ['odd rows', 'even rows', 'last row of odd segments', 'last row of even segments', 'one row',
    'left to right', 'right to left', 'shifted', 'left to right, odd segments', 'left to right, even segments',
    'right to left, odd segments', 'right to left, even segments', 'shifted, odd segments',
    'shifted, even segments']) {
    assert.ok(seen.has(c), `no case: ${c}`);
  }
});

// ---------------------------------------------------------------------------------------------
// DataBar Omnidirectional family

// GTINs whose finders take every value on both sides, value 3 on the right among them.
const gtins = ['0000000000000', '0950110153000', '9999999999999', '1999999999999', '0361234567890'];
for (let k = 0, seed = 11; k < 45; k++) {
  seed = (seed * 1103515245 + 12345) % 2147483648;
  gtins.push(String(seed % 10000000000000).padStart(13, '0'));
}
const gs1Check = (d) => String((10 - [...d].reduce((s, c, i) => s + Number(c) * ((13 - i) % 2 ? 3 : 1), 0) % 10) % 10);
const ai01 = (g) => `(01)${g}${gs1Check(g)}`;

test('DataBar Omnidirectional, Stacked, Stacked Omnidirectional and Limited equal bwip-js', () => {
  const left = new Set(), right = new Set();
  for (const g of gtins) {
    const omni = ourRows({ symbology: 'databar', text: g });
    left.add(runs(omni[0], 18, 33).join(','));
    right.add(runs(omni[0], 63, 78).join(','));
    for (const [name, bcid] of [['databar', 'databaromni'], ['databar-stacked', 'databarstacked'],
      ['databar-stacked-omni', 'databarstackedomni']]) {
      assertSame(ourRows({ symbology: name, text: g }), theirRows(bcid, ai01(g)), `${name} ${g}`);
    }
    if (g[0] <= '1') {
      assertSame(ourRows({ symbology: 'databar-limited', text: g }), theirRows('databarlimited', ai01(g)),
        `databar-limited ${g}`);
    }
  }
  assert.strictEqual(left.size, 9);
  assert.strictEqual(right.size, 9);
  // Right finder value 3: the one dark separator module over its 13 modules past the two narrow
  // elements stands over the start of the three-module bar (ISO/IEC 24724, the separator of DataBar
  // Stacked Omnidirectional), not over the light module before it.
  assert.ok(right.has('1,1,9,1,3'));
  const so = ourRows({ symbology: 'databar-stacked-omni', text: '0000000000000' });
  assert.deepStrictEqual(runs(so[4], 17, 32), [1, 1, 9, 1, 3]);
  assert.deepStrictEqual(so[3].slice(28, 30), [0, 1]);
});

// ---------------------------------------------------------------------------------------------
// GS1 Composite

// [our name, bwip-js bcid, our primary, bwip-js linear text]
const linears = [
  ['ean13-cc', 'ean13composite', '331234567890', '331234567890'],
  ['ean13-cc', 'ean8composite', '1234567', '1234567'],
  ['upca-cc', 'upcacomposite', '72527273070', '72527273070'],
  ['upce-cc', 'upcecomposite', '0123456', '0123456'],
  ['gs1-128-cc', 'gs1-128composite', '[01]09501101530003', '(01)09501101530003'],
  ['gs1-128-cc', 'gs1-128composite', '[01]09501101530003[10]AB12', '(01)09501101530003(10)AB12'],
  ['gs1-128-cc', 'gs1-128composite', '[01]09501101530003[10]ABCDEFGHIJKLMNOPQRST',
    '(01)09501101530003(10)ABCDEFGHIJKLMNOPQRST'],
  ['gs1-128-cc', 'gs1-128composite', '[00]123456789012345675', '(00)123456789012345675'],
  ['gs1-128-cc', 'gs1-128composite', '[10]12', '(10)12'],
  ['databar-cc', 'databaromnicomposite', '0950110153000', '(01)09501101530003'],
  ['databar-cc', 'databaromnicomposite', '0000000000000', '(01)00000000000000'],  // right finder value 3
  ['databar-limited-cc', 'databarlimitedcomposite', '0950110153000', '(01)09501101530003'],
  ['databar-expanded-cc', 'databarexpandedcomposite', '[01]09501101530003', '(01)09501101530003'],
  ['databar-expanded-cc', 'databarexpandedcomposite', '[01]98898765432106[3202]012345[10]ABCDEF',
    '(01)98898765432106(3202)012345(10)ABCDEF'],
  ['databar-stacked-cc', 'databarstackedcomposite', '0950110153000', '(01)09501101530003'],
  ['databar-stacked-omni-cc', 'databarstackedomnicomposite', '0950110153000', '(01)09501101530003'],
  ['databar-stacked-omni-cc', 'databarstackedomnicomposite', '0000000000000', '(01)00000000000000'],
  ['databar-expanded-stacked-cc', 'databarexpandedstackedcomposite', '[01]09501101530003', '(01)09501101530003'],
  ['databar-expanded-stacked-cc', 'databarexpandedstackedcomposite', '[01]98898765432106[3202]012345[10]ABCDEF',
    '(01)98898765432106(3202)012345(10)ABCDEF'],
];

// 2D messages of `n` characters in fields of at most 80, from `alphabet`.
function message(n, alphabet) {
  const raw = Array.from({ length: n }, (_, i) => alphabet[(i * 7) % alphabet.length]).join('');
  let out = '';
  for (let i = 0, ai = 91; i < raw.length; i += 80, ai++) out += `[${ai}]${raw.slice(i, i + 80)}`;
  return out;
}
const upperLower = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz*,-./';
const upperDigits = 'A1B22C333D4444E55555F666666GHIJ';
const digits = '0123456789';
// Each encodation method, then lengths that step through every size of each component.
const fixedMessages = ['[99]1234-abcd', '[21]A', '[11]991231[10]ABC', '[17]010200', '[10]ABC123[21]xyz',
  '[90]A123[21]XYZ', '[90]3H1234567', '[90]12Zabc[8004]12345'];
const sizes = { 'cc-a': [1, 40, 1], 'cc-b': [1, 170, 4], 'cc-c': [1, 700, 23] };

test('GS1 Composite: CC-A, CC-B and CC-C over every linear component equal bwip-js', () => {
  let compared = 0;
  let tooLarge = 0;
  const shapes = new Map();  // the symbol sizes met, by linear component and component type asked for
  for (const [name, bcid, primary, linear] of linears) {
    for (const component of ['cc-a', 'cc-b', 'cc-c']) {
      if (component === 'cc-c' && name !== 'gs1-128-cc') continue;
      const [from, to, step] = sizes[component];
      const messages = [...fixedMessages];
      for (let n = from; n <= to; n += step) {
        messages.push(message(n, upperLower));
        if (n % 3 === 0) messages.push(message(n, n % 2 ? digits : upperDigits));
      }
      for (const text of messages) {
        const what = `${name} ${primary} ${component} ${text.slice(0, 40)}`;
        let ours;
        let theirs;
        try {
          ours = ourRows({ symbology: name, text, gs1: true, primary, component });
        } catch (e) {
          ours = e.message;
        }
        try {
          theirs = theirRows(bcid, `${linear}|${parens(text)}`, { ccversion: component[3] });
        } catch (e) {
          theirs = e.message;
        }
        // Past the largest size of the component both refuse.
        if (typeof ours === 'string' || typeof theirs === 'string') {
          assert.ok(typeof ours === 'string' && typeof theirs === 'string', `${what}: ${ours} / ${theirs}`);
          assert.match(ours, /^Error 44[24]: Input too long for selected 2D component/, what);
          tooLarge++;
          continue;
        }
        if (name === 'databar-limited-cc') {
          // The separator over DataBar Limited leaves four light modules at each end of the symbol, as
          // over every other DataBar form (columns 4 to 69 of the linear row); bwip-js darkens its
          // fourth module, column 3, too. Kept as ours: the rule of the other forms.
          const sep = theirs.length - 2, x = ours[ours.length - 1].indexOf(1) + 2;
          assert.deepStrictEqual([theirs[sep][x], ours[sep][x], ours[sep + 1][x]], [1, 0, 0], what);
          theirs[sep][x] = 0;
        }
        assertSame(ours, theirs, what);
        compared++;
        const key = `${name} ${primary} ${component}`;
        if (!shapes.has(key)) shapes.set(key, new Set());
        shapes.get(key).add(`${ours.length}x${ours[0].length}`);
      }
    }
  }
  assert.ok(compared > 1500 && tooLarge > 100, `${compared} compared, ${tooLarge} too large`);
  // Every size of each column count: CC-A of 2 columns 7 sizes (then CC-B), 3 columns 5, 4 columns 5;
  // CC-B of 2 columns 7 sizes, 3 columns 10, 4 columns 11.
  const count = (key) => shapes.get(key).size;
  assert.deepStrictEqual([count('upce-cc 0123456 cc-a'), count('upce-cc 0123456 cc-b'),
    count('ean13-cc 1234567 cc-a'), count('ean13-cc 1234567 cc-b'), count('ean13-cc 331234567890 cc-a'),
    count('ean13-cc 331234567890 cc-b'), count('databar-stacked-cc 0950110153000 cc-a')],
  [7 + 4, 7, 5 + 2, 10, 5 + 3, 11, 7 + 4]);
  assert.ok(count('gs1-128-cc [01]09501101530003 cc-c') > 30);
});

test('GS1 Composite: EAN and UPC with add-ons equal bwip-js', () => {
  for (const [name, bcid, primary] of [['ean13-cc', 'ean13composite', '331234567890+12'],
    ['ean13-cc', 'ean13composite', '331234567890+12345'], ['ean13-cc', 'ean8composite', '1234567+12345'],
    ['upca-cc', 'upcacomposite', '72527273070+12'], ['upce-cc', 'upcecomposite', '0123456+12345'],
    ['upce-cc', 'upcecomposite', '0123456+12']]) {
    for (const component of ['cc-a', 'cc-b']) {
      for (const text of ['[99]1234-abcd', message(25, upperLower)]) {
        const what = `${name} ${primary} ${component} ${text.slice(0, 20)}`;
        const ours = ourRows({ symbology: name, text, gs1: true, primary, component, addonGap: 12 });
        const theirs = theirRows(bcid, `${primary.replace('+', ' ')}|${parens(text)}`,
          { ccversion: component[3], permitaddon: true });
        // bwip-js starts the add-on's bars lower than the main symbol's, in a row of their own (room for
        // its text), and ends its rows at the add-on's last bar: layout. The linear row is the two together.
        const addOn = theirs.pop();
        const linear = theirs[theirs.length - 1];
        theirs[theirs.length - 1] = linear.map((m, x) => m | addOn[x]);
        for (const row of theirs) while (row.length < ours[0].length) row.push(0);
        assertSame(ours, theirs, what);
      }
    }
  }
});

test('GS1 Composite over Expanded Stacked rows of 1 to 11 pairs equals bwip-js, the 2D part aligned left', () => {
  let centred = 0;
  for (const primary of ['[01]09501101530003', '[01]09501101530003[10]ABCDEFGHIJKLMNOPQRST',
    '[01]98898765432106[3202]012345[10]ABCDEF']) {
    for (let columns = 1; columns <= 11; columns++) {
      for (const component of ['cc-a', 'cc-b']) {
        const text = component === 'cc-a' ? '[99]1234-abcd' : message(50, upperLower);
        const what = `${primary} ${columns} pairs a row ${component}`;
        const ours = ourRows({ symbology: 'databar-expanded-stacked-cc', text, gs1: true, primary, component,
          columns });
        // Under a 2D component one pair a row is not allowed: ours takes two.
        const pairs = columns === 1 ? 2 : columns;
        const theirs = theirRows('databarexpandedstackedcomposite', `${parens(primary)}|${parens(text)}`,
          { ccversion: component[3], segments: 2 * pairs });
        if (columns === 11 && ours[0].length !== theirs[0].length) {
          assert.strictEqual(ours[ours.length - 1].length, theirs[theirs.length - 1].length + 17, what);
          continue;  // one character more, as in the first test
        }
        // The 2D part stands 1 or 2 modules in from the linear part's left edge, over one row of Expanded
        // or a stacked one alike; bwip-js centres it over Expanded Stacked rows of three pairs or more
        // (and not over a one-row Expanded symbol as wide). Its rows are moved to our place to compare.
        const linearRows = ourRows({ symbology: 'databar-expanded-stacked', text: primary, gs1: true,
          columns: pairs }).length;
        const moved = theirs[0].indexOf(1) - ours[0].indexOf(1);
        assert.ok(moved >= 0, what);
        if (moved > 0) centred++;
        for (let y = 0; y < theirs.length - linearRows - 1; y++) {
          theirs[y] = [...theirs[y].slice(moved), ...new Array(moved).fill(0)];
        }
        assertSame(ours, theirs, what);
      }
    }
  }
  assert.ok(centred > 30, `${centred} centred`);
});

// ---------------------------------------------------------------------------------------------
// The general-purpose field (DataBar Expanded and the composites' 2D data)

test('general-purpose field: every mode change of random messages equals bwip-js', () => {
  const fixed = ['[10]1234567890123', '[10]ABCDEFGHIJ', '[21]A*,-./1B', '[10]AB[21]CD', '[10]A123456B',
    '[10]A1234', '[10]abcdefghij', '[21]!"%&\'*+,-./:;<=>?_z', '[10]ab[21]cd', '[10]aBCDEFGHIJKLMNOP', '[91]k4026',
    '[91]k4026r', '[91]k4026AB', '[91]aABCDEFGHIb', '[91]aABCDEFGHIJb', '[91]a1234ABCDEFb', '[91]a123456789b',
    '[01]00000000000017[21]x1Y2*z'];
  // Digits, upper case, lower case and punctuation in runs of random length. bwip-js takes "(" and ")"
  // for AI brackets, so they are left out.
  const classes = ['0123456789', 'ABCDEFGHIJKLMNOPQRSTUVWXYZ', 'abcdefghijklmnopqrstuvwxyz', '!"%&\'*+,-./:;<=>?_ '];
  let seed = 5;
  const next = (n) => {
    seed = (seed * 1103515245 + 12345) % 2147483648;
    return Math.floor(seed / 65536) % n;
  };
  const random = [];
  while (random.length < 400) {
    let s = '';
    for (let run = 0; run < 1 + next(5); run++) {
      const c = classes[next(4)];
      for (let k = 0; k < 1 + next(7); k++) s += c[next(c.length)];
    }
    random.push(`[91]${s.slice(0, 16)}`);
  }
  let compared = 0;
  for (const data of [...fixed, ...random]) {
    let ours;
    try {
      ours = ourRows({ symbology: 'databar-expanded', text: data, gs1: true });
    } catch (e) {
      assert.match(e.message, /^Error 387: Input too long/, data);  // past 22 characters
      continue;
    }
    assertSame(ours, theirRows('databarexpanded', parens(data)), data);
    compared++;
  }
  assert.ok(compared > 300, `${compared} compared`);
});
