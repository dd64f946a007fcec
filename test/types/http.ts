// barsmith/http used from TypeScript; compiled under --strict by test/http.test.js.
import * as http from 'node:http';
import { createHandler, defaults, HandlerLimits } from '../../http';

const limits: HandlerLimits = { maxPixels: 1e6, maxScale: 10, maxInFlight: 2, maxQueue: 16, bodyTimeout: 5000 };
createHandler({ cors: '*' });
createHandler({ cors: ['https://shop.example'] });
// @ts-expect-error: cors is not a number
createHandler({ cors: 1 });
const handler = createHandler(limits);
http.createServer(handler).listen(0, '127.0.0.1');
http.createServer((req, res) => handler(req, res, (err) => res.end(String(err)))).close();
const total: number = defaults.maxBodyBytes + defaults.maxDataLength;
// @ts-expect-error: an unknown limit
createHandler({ maxPixel: 5 });
export { total };
