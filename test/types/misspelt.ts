// Options that are wrong: tsc --noEmit --strict must refuse each of these lines.
import { toPNG, toSVG } from '../..';

toPNG({ symbology: 'qrcode', text: 'Hello', eccLevl: 'H' });
toSVG({ symbology: 'code128', text: 'Hello', eccLevel: 'H' });
toSVG({ symbology: 'qrcode', text: 'Hello', eccLevel: 'X' });
toSVG({ symbology: 'qrcode', text: 42 });
toSVG({ symbology: 'qr-code', text: 'Hello' });
