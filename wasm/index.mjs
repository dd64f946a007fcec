// barsmith/wasm in Node.js (ES module).
import barsmith from './index.js';

export const {
  BarsmithError, toSVG, toEPS, toPNG, toImage, toMatrix, toFile, toSVGAsync, toEPSAsync, toPNGAsync, toImageAsync,
  toMatrixAsync, toFileAsync, symbologies, version, engine, ready,
} = barsmith;
export default barsmith;
