'use strict';
// Writes docs/playground.png, the README's picture of the playground: node tools/playground-screenshot.js
const path = require('node:path');
const { serve, urlOf } = require('../src/binding/serve');
const { launch } = require('./browser');

(async () => {
  const server = await serve({ port: 0 });
  const { browser, close } = await launch();
  try {
    const page = await browser.newPage();
    await page.setViewport({ width: 1200, height: 860, deviceScaleFactor: 1 });
    const hash = new URLSearchParams({ symbology: 'qrcode', text: 'https://example.com/barsmith', scale: '4', eccLevel: 'Q' });
    await page.goto(`${urlOf(server)}#${hash}`);
    await page.waitForSelector('#symbol[data-state="ready"]');
    await page.screenshot({ path: path.join(__dirname, '..', 'docs', 'playground.png') });
  } finally {
    await close();
    server.close();
  }
})().catch((err) => {
  console.error(err);
  process.exitCode = 1;
});
