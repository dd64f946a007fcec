'use strict';
// npm run build:wasm: the library built to WebAssembly with emcc, as a standalone module with no JS glue,
// into wasm/barsmith.wasm, and wasm/barsmith.mjs, the ES module for browsers and workers made of the same
// CommonJS sources as the Node.js entry (each wrapped in a function, as Node.js wraps them), and
// docs/playground/symbologies.json, the static playground's catalogue.
//   node tools/build-wasm.js [--corpus]   --corpus also builds build-wasm/render_corpus.wasm, the render
//   corpus printer (tools/render_corpus.cpp) as a WASI program, for test/wasm.test.js
const fs = require('node:fs');
const path = require('node:path');
const { execFileSync } = require('node:child_process');

const root = path.join(__dirname, '..');
const out = path.join(root, 'wasm');
const jobs = Math.max(1, Math.min(4, require('node:os').availableParallelism?.() ?? 2));

function emcc() {
  // Debian's emcc needs acorn on NODE_PATH whenever it writes JS glue; with no glue written it is only a
  // precaution.
  const env = { ...process.env };
  const acorn = '/usr/share/nodejs';
  if (fs.existsSync(path.join(acorn, 'acorn'))) env.NODE_PATH = [acorn, env.NODE_PATH].filter(Boolean).join(path.delimiter);
  return env;
}

const librarySources = () => fs.readdirSync(path.join(root, 'backend'), { recursive: true })
  .filter((f) => f.endsWith('.cpp') && !f.startsWith('tests')).sort().map((f) => path.join('backend', f));

const FLAGS = ['-std=c++17', '-O2', '-Ibackend', '-include', 'src/wasm/charconv.h', '-fwasm-exceptions', '-Wall',
  '-Wextra'];

// Compiles each source to an object in build-wasm/ (in parallel), then links.
function build(sources, link, output) {
  const dir = path.join(root, 'build-wasm');
  fs.mkdirSync(dir, { recursive: true });
  const objects = sources.map((s) => path.join(dir, `${s.replace(/[/\\]/g, '_')}.o`));
  const env = emcc();
  const pending = sources.map((s, i) => [s, objects[i]]).filter(([s, o]) => !fs.existsSync(o) ||
    fs.statSync(o).mtimeMs < Math.max(fs.statSync(path.join(root, s)).mtimeMs, newestHeader()));
  const { spawn } = require('node:child_process');
  return new Promise((resolve, reject) => {
    let running = 0, failed = false;
    const next = () => {
      if (failed) return;
      if (pending.length === 0 && running === 0) {
        // Linked beside the output, then renamed: a test or server reading the output meanwhile sees the old
        // module or the new one, never half of one.
        // (In build-wasm/, so that a tarball packed meanwhile never holds it.)
        const partial = path.join(dir, path.basename(output).replace(/(\.\w+)$/, `.${process.pid}.tmp$1`));
        execFileSync('em++', [...FLAGS, ...link, ...objects, '-o', partial], { cwd: root, env, stdio: 'inherit' });
        fs.renameSync(partial, output);
        resolve();
        return;
      }
      while (running < jobs && pending.length > 0) {
        const [s, o] = pending.shift();
        running++;
        const child = spawn('em++', [...FLAGS, '-c', s, '-o', o], { cwd: root, env, stdio: 'inherit' });
        child.on('exit', (code) => {
          running--;
          if (code !== 0) {
            failed = true;
            reject(new Error(`em++ failed on ${s}`));
          } else next();
        });
      }
    };
    next();
  });
}

let headerTime;
function newestHeader() {
  if (headerTime === undefined) {
    headerTime = 0;
    for (const dir of ['backend', 'src/wasm']) {
      for (const f of fs.readdirSync(path.join(root, dir), { recursive: true })) {
        if (f.endsWith('.h')) headerTime = Math.max(headerTime, fs.statSync(path.join(root, dir, f)).mtimeMs);
      }
    }
  }
  return headerTime;
}

// fflate's lib/ folder (its exports map names no files).
const fflateDir = () => path.dirname(require.resolve('fflate', { paths: [root] }));

// The browser module: our CommonJS sources and fflate's browser build, each wrapped as Node.js wraps a
// module; node:* modules are empty (only toFile uses them, and it is native-only).
function bundle() {
  // Every module reached by relative require() from the API and the engine, found in the sources.
  const modules = { fflate: path.join(fflateDir(), 'browser.cjs') };
  const queue = ['src/binding/api.js', 'src/wasm/engine.js'];
  while (queue.length > 0) {
    const id = queue.shift();
    if (modules[id]) continue;
    modules[id] = path.join(root, id);
    const source = fs.readFileSync(modules[id], 'utf8');
    for (const [, name] of source.matchAll(/require\('(\.{1,2}\/[^']+)'\)/g)) {
      const file = path.posix.join(path.posix.dirname(id), name.endsWith('.js') ? name : `${name}.js`);
      if (file !== 'src/binding/native.js' && file !== 'src/binding/engine.js') queue.push(file);
    }
  }
  const parts = [];
  for (const [id, file] of Object.entries(modules)) {
    const source = fs.readFileSync(file, 'utf8');
    parts.push(`${JSON.stringify(id)}: function (module, exports, require) {\n${source}\n},`);
  }
  const pkg = require(path.join(root, 'package.json'));
  const text = `// barsmith ${pkg.version}: the named API over the WebAssembly engine, as an ES module for browsers and
// workers. Made by tools/build-wasm.js from src/binding/api.js, src/wasm/engine.js, the modules they require and
// fflate ${JSON.parse(fs.readFileSync(path.join(fflateDir(), '..', 'package.json'), 'utf8')).version} (MIT licence, (c) Arjun Barrett); do not edit.
// The engine under the API: the module's once \`ready\` has resolved.
let engine;
function current() {
  if (!engine) throw new Error('barsmith: the WebAssembly engine is not ready yet; await barsmith.ready first');
  return engine;
}
const lazy = { name: 'wasm', render: (r) => current().render(r), capabilities: (id) => current().capabilities(id),
  version: () => current().version() };
const sources = {
${parts.join('\n')}
"src/binding/engine.js": function (module) { module.exports = lazy; },
};
const cache = {};
const utf8 = new TextEncoder();
const Buffer = { byteLength: (s) => utf8.encode(s).length }; // the one Buffer function the options use
function load(id) {
  if (cache[id]) return cache[id].exports;
  const module = (cache[id] = { exports: {} });
  const require = (name) => (name.startsWith('node:') ? {} : load(name === 'fflate' ? name :
    new URL(name.endsWith('.js') ? name : \`\${name}.js\`, \`file:///\${id}\`).pathname.slice(1)));
  sources[id].call(module.exports, module, module.exports, require);
  return module.exports;
}
const api = load('src/binding/api.js');
const { imports, engineOf } = load('src/wasm/engine.js');

// Resolves when the module is compiled and running; the calls are synchronous from then on.
export const ready = (async () => {
  const url = new URL('./barsmith.wasm', import.meta.url);
  const imp = imports();
  let result;
  if (typeof WebAssembly.instantiateStreaming === 'function') {
    try {
      result = await WebAssembly.instantiateStreaming(fetch(url), imp);
    } catch {
      result = undefined; // a server without the application/wasm type: compile from the bytes
    }
  }
  if (!result) result = await WebAssembly.instantiate(await (await fetch(url)).arrayBuffer(), imp);
  engine = engineOf(result.instance);
})();
const engineName = 'wasm';
export { engineName as engine };
export const {
  BarsmithError, toSVG, toEPS, toPNG, toImage, toMatrix, toFile, toSVGAsync, toEPSAsync, toPNGAsync, toImageAsync,
  toMatrixAsync, toFileAsync, symbologies, version,
} = api;
export default { ...api, engine: 'wasm', ready };
`;
  writeWhole(path.join(out, 'barsmith.mjs'), text);
}

function writeWhole(file, text) {
  const dir = path.join(root, 'build-wasm');
  fs.mkdirSync(dir, { recursive: true });
  const partial = path.join(dir, `${path.basename(file)}.${process.pid}.tmp`);
  fs.writeFileSync(partial, text);
  fs.renameSync(partial, file);
}

async function main() {
  const corpus = process.argv.includes('--corpus');
  fs.mkdirSync(out, { recursive: true });
  await build(['src/wasm/engine.cpp', ...librarySources()],
    ['-sSTANDALONE_WASM', '--no-entry', '-sALLOW_MEMORY_GROWTH=1', '-sMAXIMUM_MEMORY=4GB'],
    path.join(out, 'barsmith.wasm'));
  bundle();
  // The static playground's list of symbologies and options (barsmith serve makes the same at /symbologies.json).
  process.env.BARSMITH_ENGINE = 'wasm';
  const { catalog } = require('../src/binding/catalog');
  writeWhole(path.join(root, 'docs', 'playground', 'symbologies.json'), JSON.stringify(catalog()));
  if (corpus) {
    await build(['tools/render_corpus.cpp', ...librarySources()], ['-sSTANDALONE_WASM', '-sALLOW_MEMORY_GROWTH=1'],
      path.join(root, 'build-wasm', 'render_corpus.wasm'));
  }
  const size = fs.statSync(path.join(out, 'barsmith.wasm')).size;
  // On stderr: `npm pack --json` runs this as prepack, and its standard output must stay JSON.
  process.stderr.write(`wasm/barsmith.wasm: ${size} bytes\n`);
}

main().catch((err) => {
  process.stderr.write(`${err.message}\n`);
  process.exit(1);
});
