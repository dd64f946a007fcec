// A typed program that uses every function of the named API; tsc --noEmit --strict must accept it.
import {
  BarsmithError, Image, Matrix, Options, symbologies, toEPS, toEPSAsync, toFile, toFileAsync, toImage, toImageAsync,
  toMatrix, toMatrixAsync, toPNG, toPNGAsync, toSVG, toSVGAsync, version, createStream, Warning,
  engine, ready,
} from '../..';
import * as wasm from '../../wasm';

const qr: Options = { symbology: 'qrcode', text: 'Hello', eccLevel: 'H', version: 4, mask: 2, scale: 3, rotate: 90 };
const dm: Options = { symbology: 71, text: new Uint8Array([1, 2, 3]), shape: 'square', foreground: '#112233' };
const ean: Options = { symbology: 'ean13', text: '501234567890', addonGap: 9, showText: false, whitespace: 10 };
const maxi: Options = { symbology: 'maxicode', text: 'data', mode: 4, primary: '', onWarning: (w: Warning) => w.code };

const svg: string = toSVG(qr);
const eps: string = toEPS(dm);
const png: Buffer = toPNG(ean);
const pngWarning: Warning | undefined = toPNG(ean).warning;
const image: Image = toImage(maxi);
const pixels: Uint8Array = image.data;
const matrix: Matrix = toMatrix({ symbology: 'pdf417', text: 'rows', columns: 4, eccLevel: 2 });
const firstRow: Uint8Array = matrix.rows[0];
const written: string = toFile({ symbology: 'code128', text: 'file', box: true, border: 2 }, 'out.gif').path;

async function all(): Promise<number> {
  const s: string = await toSVGAsync(qr);
  const e: string = await toEPSAsync(qr);
  const p: Buffer = await toPNGAsync(qr);
  const i: Image = await toImageAsync({ symbology: 'aztec', text: 'x', eccLevel: 3, dots: true, dotSize: 0.9 });
  const m: Matrix = await toMatrixAsync({ symbology: 'ultracode', text: 'x', eccLevel: 6, compression: true });
  const f = await toFileAsync({ symbology: 'code39', text: 'X', checkDigit: true }, 'out.svg');
  return s.length + e.length + p.length + i.width + m.height + f.path.length;
}

try {
  toSVG({ symbology: 'qrcode', text: '' });
} catch (err) {
  if (err instanceof BarsmithError) console.log(err.code, err.message);
}

const names: string[] = symbologies().map((s) => `${s.id} ${s.name} ${s.display} ${s.capabilities.eci}`);
const v: number = version();
const legacy = createStream('ABC', 20, 50, 0, 0, 8, 'ffffff', '000000', 'out.svg', 1, -1, -1, -1, 1, '', 0, 0, '', 0, 0.8);
console.log(svg, eps, png, pngWarning, pixels, firstRow, written, names, v, legacy.code, all);

// The engines: barsmith/wasm has the same functions, ready once `ready` resolves.
const which: 'native' | 'wasm' = engine;
const wasmSvg: Promise<string> = ready.then(() => wasm.ready).then(() => wasm.toSVG(qr));
const wasmEngine: 'wasm' = wasm.engine;
void [which, wasmSvg, wasmEngine];
