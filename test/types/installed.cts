// A typed CommonJS program using the installed package.
import barsmith = require('barsmith');
import http = require('barsmith/http');

const svg: string = barsmith.toSVG({ symbology: 'aztec', text: 'Hello' });
const handler = http.createHandler({ maxPixels: 1000000 });
export = { svg, handler };
