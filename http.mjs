// barsmith/http as an ES module: the CommonJS module as the default export, and each of its names.
import http from './http.js';

export default http;
export const { createHandler, defaults, FORMATS } = http;
