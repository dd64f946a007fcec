// barsmith as an ES module: the CommonJS module as the default export, and each of its functions by name.
import barsmith from './index.js';

export default barsmith;
export const {
  BarsmithError, toSVG, toEPS, toPNG, toImage, toMatrix, toFile, toSVGAsync, toEPSAsync, toPNGAsync, toImageAsync,
  toMatrixAsync, toFileAsync, symbologies, version, createStream, engine, ready,
} = barsmith;
