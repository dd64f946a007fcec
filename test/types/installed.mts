// A typed ES module program using the installed package: the default import, named imports and barsmith/http.
import barsmith, { toSVG, toPNG, type Options } from 'barsmith';
import http, { createHandler, type HandlerLimits } from 'barsmith/http';

const options: Options = { symbology: 'qrcode', text: 'Hello', quietZone: 2, dpi: 300, moduleSize: 0.5 };
const svg: string = toSVG(options);
const png: Buffer = toPNG({ symbology: 'datamatrix', text: 'Hi', quietZone: false });
const eps: string = barsmith.toEPS({ symbology: 'code128', text: 'ABC', quietZone: true });
const limits: HandlerLimits = { maxScale: 4 };
const handler = createHandler(limits);
const other = http.createHandler();
export { svg, png, eps, handler, other };
