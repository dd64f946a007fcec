'use strict';
// Encodes a large seeded set of QR Code, HIBC QR, Micro QR, rMQR and UPNQR inputs with this checkout and with
// another build of barsmith, and counts the module matrices (the mask choice included, through the format
// information) and the error and warning messages that differ. Used to show that a change of the encoder's
// speed changes no output.
//   node tools/qr-same-output.js OTHER_CHECKOUT [--cases N] [--seed S] [--errors]
// --errors lists the messages that both gave, with their counts.
const path = require('path');

const args = process.argv.slice(2);
const option = (name, fallback) => {
  const i = args.indexOf(name);
  return i >= 0 ? Number(args[i + 1]) : fallback;
};
const otherDir = args.find((a, i) => !a.startsWith('--') && !(i > 0 && args[i - 1].startsWith('--')));
if (!otherDir) {
  console.error('usage: node tools/qr-same-output.js OTHER_CHECKOUT [--cases N] [--seed S]');
  process.exit(2);
}
const cases = option('--cases', 60000);
const seed = option('--seed', 18004);

const current = require('..');
const other = require(path.resolve(otherDir));

// mulberry32: a small seeded generator, so that every run sees the same inputs.
function generator(s) {
  let a = s >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}
const random = generator(seed);
const below = (n) => Math.floor(random() * n);
const pick = (list) => list[below(list.length)];

const DIGITS = '0123456789';
const ALNUM = '0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ $%*+-./:';
const LOWER = 'abcdefghijklmnopqrstuvwxyz';
const PRINTABLE = Array.from({ length: 95 }, (_, i) => String.fromCharCode(32 + i)).join('');
const LATIN1 = Array.from({ length: 96 }, (_, i) => String.fromCharCode(160 + i)).join('');
const KANJI = '漢字日本語東京大阪点茗弌丐丕亅亊亞亟亠亢佩佯佰侑侒侭'; // Shift JIS double-byte, in Kanji mode
const KANA = 'あいうえおカキクケコアイウエオー・「」';
const CYRILLIC = 'абвгдеёжзийклмнопрстуфхцчшщъыьэюяАБВГД';

const run = (set, n) => Array.from({ length: n }, () => set[below(set.length)]).join('');

// Texts that move the mode optimiser between its modes: runs of each class of different lengths.
function mixed(length) {
  let s = '';
  while (s.length < length) {
    const n = 1 + below(random() < 0.3 ? 40 : 12);
    s += run(pick([DIGITS, DIGITS, ALNUM, LOWER, PRINTABLE, KANJI, LATIN1]), n);
  }
  return s.slice(0, length);
}

function url(length) {
  let s = pick(['https://', 'http://', 'HTTPS://', 'www.']) + run(LOWER, 3 + below(10)) + pick(['.com', '.org', '.de']);
  while (s.length < length) s += pick(['/', '?id=', '&n=', '#', '-']) + run(pick([LOWER, DIGITS, ALNUM]), 1 + below(12));
  return s.slice(0, Math.max(length, 10));
}

function text(maxLength) {
  const length = 1 + below(maxLength);
  switch (below(9)) {
    case 0: return run(DIGITS, length);
    case 1: return run(ALNUM, length);
    case 2: return run(LOWER, length);
    case 3: return run(PRINTABLE, length);
    case 4: return run(KANJI, Math.max(1, length >> 1));
    case 5: return run(LATIN1 + LOWER, length);
    case 6: return url(length);
    case 7: return run(pick([KANA, CYRILLIC]) + DIGITS, Math.max(1, length >> 1));
    default: return mixed(length);
  }
}

function bytes(maxLength) {
  const b = new Uint8Array(1 + below(maxLength));
  for (let i = 0; i < b.length; i++) b[i] = below(256);
  // Some double-byte Shift JIS pairs, which the byte path may pack in Kanji mode.
  for (let i = 0; i + 1 < b.length; i += 2 + below(6)) {
    if (random() < 0.5) {
      b[i] = pick([0x81, 0x88, 0x93, 0x9f, 0xe0, 0xea]);
      b[i + 1] = 0x40 + below(0xbc);
    }
  }
  return b;
}

function gs1Check(digits) {
  let sum = 0;
  for (let i = 0; i < digits.length; i++) sum += Number(digits[digits.length - 1 - i]) * (i % 2 === 0 ? 3 : 1);
  return String((10 - (sum % 10)) % 10);
}

function gs1(maxLength) {
  let s = '';
  const target = 1 + below(maxLength);
  const cset82 = LOWER + 'ABCDEFGHIJKLMNOPQRSTUVWXYZ' + DIGITS + '!"%&\'()*+,-./:;<=>?_';
  while (s.length < target) {
    switch (below(5)) {
      case 0: { const d = run(DIGITS, 13); s += `[01]${d}${gs1Check(d)}`; break; }
      case 1: s += `[10]${run(pick([ALNUM.replace(/[ $*]/g, ''), cset82]), 1 + below(20))}`; break;
      case 2: s += `[21]${run(pick([DIGITS, cset82]), 1 + below(20))}`; break;
      case 3: s += `[17]${pick(['250101', '271231', '300615'])}`; break;
      default: s += `[3103]${run(DIGITS, 6)}`;
    }
  }
  return s;
}

const KINDS = [
  { symbology: 'qrcode', weight: 6, maxText: 1200, levels: ['L', 'M', 'Q', 'H'], versions: 40, masks: 8 },
  { symbology: 'hibc-qrcode', weight: 1, maxText: 60, levels: ['L', 'M', 'Q', 'H'], versions: 40, masks: 8 },
  { symbology: 'microqr', weight: 2, maxText: 24, levels: ['L', 'M', 'Q'], versions: 4, masks: 4 },
  { symbology: 'rmqr', weight: 2, maxText: 90, levels: ['M', 'H'], versions: 38, masks: 0 },
  { symbology: 'upnqr', weight: 1, maxText: 300, levels: [], versions: 0, masks: 0 },
];
const weighted = KINDS.flatMap((k) => Array(k.weight).fill(k));

function makeCase() {
  const kind = pick(weighted);
  const options = { symbology: kind.symbology };
  // Long data now and then, so that every version comes up.
  const max = kind.maxText > 1000 && random() < 0.25 ? kind.maxText * 3 : kind.maxText;
  const form = below(10);
  if (kind.symbology === 'hibc-qrcode') {
    options.text = run('0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-.$/+%', 1 + below(max));
  } else if (kind.symbology === 'upnqr') {
    options.text = form === 1 ? bytes(max) : run(pick([PRINTABLE, DIGITS, ALNUM]) + 'čšžČŠŽ', 1 + below(max));
  } else if (form === 0 && kind.symbology !== 'microqr') {
    options.text = gs1(Math.min(max, 150));
    options.gs1 = true;
  } else if (form === 1) {
    options.text = bytes(max);
  } else {
    options.text = text(max);
  }
  if (kind.levels.length && random() < 0.8) options.eccLevel = pick(kind.levels);
  // A larger version than the data needs, or now and then any version (mostly too small).
  if (kind.versions && random() < 0.3) {
    const fit = random() < 0.8 ? outcome(other, options) : { ok: false };
    const least = !fit.ok ? 1 : kind.symbology === 'rmqr' ? 1 : kind.symbology === 'microqr' ?
      (fit.width - 9) / 2 : (fit.width - 17) / 4;
    options.version = least + below(kind.versions - least + 1);
  }
  if (kind.masks && random() < 0.15) options.mask = below(kind.masks);
  if (kind.symbology === 'qrcode' && !options.gs1 && random() < 0.15) {
    options.eci = pick([3, 4, 7, 20, 26, 899]);
  }
  if (kind.symbology !== 'upnqr' && kind.symbology !== 'hibc-qrcode' && random() < 0.1) options.fullMultibyte = true;
  return options;
}

function outcome(api, options) {
  const warnings = [];
  try {
    const m = api.toMatrix({ ...options, onWarning: (w) => warnings.push(`${w.code} ${w.message}`) });
    return { key: `${m.width}x${m.height} ${Buffer.concat(m.rows).toString('base64')} ${m.rowHeights}`, warnings, ok: true,
      width: m.width, height: m.height };
  } catch (e) {
    return { key: `error ${e.code} ${e.message}`, warnings, ok: false };
  }
}

let same = 0, differ = 0, encoded = 0;
const errors = new Map();
const sizes = new Map();
for (let i = 0; i < cases; i++) {
  const options = makeCase();
  const a = outcome(current, options), b = outcome(other, options);
  if (a.key === b.key && a.warnings.join('|') === b.warnings.join('|')) {
    ++same;
    if (!a.ok) errors.set(`${options.symbology} ${a.key}`, (errors.get(`${options.symbology} ${a.key}`) || 0) + 1);
    if (a.ok) {
      ++encoded;
      const k = `${options.symbology} ${a.width}x${a.height}`;
      sizes.set(k, (sizes.get(k) || 0) + 1);
    }
  } else {
    if (++differ <= 10) {
      console.log('DIFFERENT', JSON.stringify({ ...options, text: options.text instanceof Uint8Array ?
        Array.from(options.text) : options.text }));
      console.log('  this  ', a.key.slice(0, 120), a.warnings);
      console.log('  other ', b.key.slice(0, 120), b.warnings);
    }
  }
}
const bySymbology = new Map();
for (const [k, n] of sizes) {
  const s = k.split(' ')[0];
  const e = bySymbology.get(s) || { symbols: 0, sizes: 0 };
  e.symbols += n;
  e.sizes += 1;
  bySymbology.set(s, e);
}
console.log(`${cases} cases (seed ${seed}): ${same} the same (${encoded} symbols, ${same - encoded} errors), ` +
  `${differ} different`);
for (const [s, e] of bySymbology) console.log(`  ${s.padEnd(12)} ${e.symbols} symbols in ${e.sizes} sizes`);
if (args.includes('--errors')) for (const [k, n] of errors) console.log(`  ${n} ${k}`);
process.exit(differ ? 1 : 0);
