// The playground: builds the option form from symbologies.json and makes the symbol in the page with the
// WebAssembly engine as the user types, showing each error next to the field it names. A static page: any
// static host serves it, and `barsmith serve` serves it at / beside its HTTP API.
import * as barsmith from '../../wasm/barsmith.mjs';

{
  const $ = (id) => document.getElementById(id);
  const LABELS = {
    eccLevel: 'Error correction', showText: 'Show text', smallText: 'Small text', boldText: 'Bold text',
    dotSize: 'Dot size', readerInit: 'Reader init', gs1: 'GS1 data', eci: 'ECI', cmyk: 'CMYK (EPS)',
    escapes: 'Backslash escapes', addonGap: 'Add-on gap', checkDigit: 'Check digit', checkDigits: 'Check digits',
    fullMultibyte: 'Full multibyte', scmVersion: 'SCM version', importIndicator: 'Import indicator',
    quietZone: 'Quiet zone', whitespace: 'Extra whitespace', box: 'Box', bind: 'Boundary bars',
  };
  const INITIAL = { scale: '2' }; // a preview large enough to see; the API's own default is 1
  const label = (name) => LABELS[name] || name.replace(/([A-Z])/g, ' $1').replace(/^./, (c) => c.toUpperCase());

  let catalog = [];
  let current;
  let timer;
  const shown = {}; // object URLs of the symbol and its downloads, by format

  function field(opt) {
    const wrap = document.createElement('div');
    wrap.className = opt.kind === 'bool' ? 'field check' : 'field';
    const lab = document.createElement('label');
    lab.htmlFor = `opt-${opt.name}`;
    lab.textContent = label(opt.name);
    lab.title = opt.doc;
    let input;
    if (opt.kind === 'choice') {
      input = document.createElement('select');
      input.add(new Option('default', ''));
      for (const c of opt.choices) input.add(new Option(c, c));
      if (opt.default !== undefined) input.value = String(opt.default);
    } else {
      input = document.createElement('input');
      if (opt.kind === 'bool') {
        input.type = 'checkbox';
        input.checked = opt.default === true;
      } else if (opt.kind === 'colour') {
        input.type = 'color';
        input.value = opt.default;
      } else if (opt.kind === 'int' || opt.kind === 'number') {
        input.type = 'number';
        input.step = opt.kind === 'int' ? '1' : 'any';
        if (opt.min !== undefined) input.min = opt.min;
        if (opt.max !== undefined) input.max = opt.max;
        input.placeholder = opt.default !== undefined ? String(opt.default) : 'default';
        if (INITIAL[opt.name]) input.value = INITIAL[opt.name];
      } else {
        input.type = 'text';
      }
    }
    input.id = `opt-${opt.name}`;
    input.name = opt.name;
    input.title = opt.doc;
    const error = document.createElement('span');
    error.className = 'error';
    error.id = `err-${opt.name}`;
    error.setAttribute('role', 'alert');
    wrap.append(lab, input, error);
    const doc = document.createElement('span');
    doc.className = 'doc';
    doc.textContent = opt.doc;
    wrap.append(doc);
    return wrap;
  }

  // The form's values by option name, for carrying over to the next symbology.
  function values() {
    const out = {};
    for (const opt of current ? current.options : []) {
      const input = $(`opt-${opt.name}`);
      out[opt.name] = input.type === 'checkbox' ? input.checked : input.value;
    }
    return out;
  }

  function applySample(sym) {
    $('opt-text').value = sym.sample.text;
    if ($('opt-gs1')) $('opt-gs1').checked = Boolean(sym.sample.gs1);
    if ($('opt-primary')) $('opt-primary').value = sym.sample.primary || '';
  }

  function selectSymbology(name) {
    const previous = current;
    const kept = values();
    current = catalog.find((s) => s.name === name) || catalog[0];
    $('opt-symbology').value = current.name;
    $('symbology-name').textContent = current.display;
    const own = current.options.filter((o) => o.own);
    $('own-fields').replaceChildren(...own.map(field));
    $('own-options').hidden = own.length === 0;
    $('common-fields').replaceChildren(...current.options.filter((o) => !o.own).map(field));
    for (const [n, v] of Object.entries(kept)) {
      const input = $(`opt-${n}`);
      if (!input || (previous && previous.options.find((o) => o.name === n).own)) continue;
      if (input.type === 'checkbox') input.checked = v;
      else input.value = v;
    }
    // A new example unless the user typed data of their own.
    const text = $('opt-text').value;
    if (!previous || text === '' || text === previous.sample.text) applySample(current);
    dotSizeWithDots();
    // The previous symbol goes at once; the new one follows.
    if (previous && previous !== current) clearSymbol();
  }

  // "Dot size" only matters when the modules are drawn as dots.
  function dotSizeWithDots() {
    const dots = $('opt-dots'), size = $('opt-dotSize');
    if (size) size.closest('.field').hidden = !(dots && dots.checked);
  }

  function clearSymbol() {
    const img = $('symbol');
    img.removeAttribute('src');
    delete img.dataset.text;
    img.dataset.state = 'empty';
    $('size').textContent = '';
    $('warning').hidden = true;
    for (const f of ['svg', 'png', 'eps']) $(`download-${f}`).removeAttribute('href');
  }

  // The settings that differ from the defaults, as the form holds them: [name, string value, option].
  function settings() {
    const out = [['symbology', current.name], ['text', $('opt-text').value]];
    for (const opt of current.options) {
      const input = $(`opt-${opt.name}`);
      if (input.closest('.field').hidden) continue;
      if (input.type === 'checkbox') {
        if (input.checked !== (opt.default === true)) out.push([opt.name, String(input.checked), opt]);
      } else if (input.value !== '' && input.value.toLowerCase() !== String(opt.default)) {
        out.push([opt.name, input.value, opt]);
      }
    }
    return out;
  }

  // A form value as the API takes it; a value that is not a number stays a string, for the API to refuse.
  function typed(value, opt) {
    if (!opt) return value;
    if (opt.kind === 'bool') return value === 'true';
    // A choice of true, false or a number (the quiet zone) takes a boolean or a number.
    const either = opt.kind === 'choice' && opt.choices.every((c) => /^(\d+|true|false)$/.test(String(c)));
    if (either && (value === 'true' || value === 'false')) return value === 'true';
    const numeric = opt.kind === 'int' || opt.kind === 'number' || either;
    return numeric && value.trim() !== '' && Number.isFinite(Number(value)) ? Number(value) : value;
  }

  const shellQuote = (s) => (/^[\w.,:/@%+=-]+$/.test(s) ? s : `'${s.replace(/'/g, "'\\''")}'`);
  const kebab = (name) => name.replace(/[A-Z]/g, (c) => `-${c.toLowerCase()}`);

  // Copy-ready snippets of the current settings: the JavaScript call, the command line and the HTTP request.
  function snippets(list, options) {
    const js = `const svg = barsmith.toSVG(${JSON.stringify(options, null, 1).replace(/\n\s*/g, ' ')
      .replace(/"(\w+)":/g, '$1:')});`;
    const cli = ['barsmith', shellQuote(current.name), shellQuote(options.text)];
    for (const [name, value] of list.slice(2)) {
      if (value === 'true') cli.push(`--${kebab(name)}`);
      else if (value === 'false') cli.push(`--no-${kebab(name)}`);
      else cli.push(`--${kebab(name)}`, shellQuote(value));
    }
    cli.push('-o', `${current.name}.svg`);
    const query = new URLSearchParams(list.map(([n, v]) => [n, v])).toString();
    // Served by `barsmith serve` the page sits at its root; elsewhere the default address stands in.
    const server = location.pathname === '/' ? location.origin : 'http://127.0.0.1:8080';
    $('snippet-js').textContent = js;
    $('snippet-cli').textContent = cli.join(' ');
    $('request-url').textContent = `${server}/barcode?${query}`;
    return query;
  }

  function clearErrors() {
    for (const el of document.querySelectorAll('.error')) el.textContent = '';
    for (const el of document.querySelectorAll('[aria-invalid]')) el.removeAttribute('aria-invalid');
  }

  // An option's TypeError goes next to its field, a refusal of the data next to the data.
  function showError(err) {
    const m = /option "(\w+)"/.exec(err.message);
    const name = m && $(`err-${m[1]}`) ? m[1] : 'text';
    $(`err-${name}`).textContent = err.message.replace(/^barsmith: /, '');
    const input = $(`opt-${name}`);
    if (input) input.setAttribute('aria-invalid', 'true');
    $('symbol').dataset.state = 'error';
    $('size').textContent = '';
    for (const f of ['svg', 'png', 'eps']) $(`download-${f}`).removeAttribute('href');
  }

  function schedule() {
    clearTimeout(timer);
    timer = setTimeout(update, 150);
  }

  function objectUrl(format, data, type) {
    if (shown[format]) URL.revokeObjectURL(shown[format]);
    shown[format] = URL.createObjectURL(new Blob([data], { type }));
    return shown[format];
  }

  // The symbol's size: modules, pixels at this scale and, with a resolution, millimetres.
  function describeSize(options, image) {
    const m = barsmith.toMatrix(options);
    const dpi = Number(($('opt-dpi') || $('size-dpi')).value);
    let text = `${m.width} × ${m.height} modules · ${image.width} × ${image.height} px`;
    if (dpi > 0) text += ` · ${(image.width / dpi * 25.4).toFixed(1)} × ${(image.height / dpi * 25.4).toFixed(1)} mm at ${dpi} dpi`;
    $('size').textContent = text;
  }

  function update() {
    const list = settings();
    const options = Object.fromEntries(list.map(([n, v, opt]) => [n, typed(v, opt)]));
    const query = snippets(list, options);
    history.replaceState(null, '', `#${query}`);
    clearErrors();
    const img = $('symbol');
    let svg, png, eps, image, warning;
    try {
      svg = barsmith.toSVG({ ...options, onWarning: (w) => { warning = w.message; } });
      png = barsmith.toPNG(options);
      eps = barsmith.toEPS(options);
      image = barsmith.toImage(options);
      describeSize(options, image);
    } catch (err) {
      $('warning').hidden = true;
      showError(err);
      return;
    }
    $('warning').hidden = !warning;
    $('warning').textContent = warning || '';
    const text = options.text;
    img.onload = () => {
      img.dataset.text = text;
      img.dataset.state = 'ready';
      zoom();
    };
    img.dataset.state = 'loading';
    img.src = objectUrl('symbol', svg, 'image/svg+xml');
    const files = { svg: [svg, 'image/svg+xml'], png: [png, 'image/png'], eps: [eps, 'application/postscript'] };
    for (const [f, [data, type]] of Object.entries(files)) {
      const a = $(`download-${f}`);
      a.href = objectUrl(f, data, type);
      a.download = `${current.name}.${f}`;
    }
  }

  // Fit shows the whole symbol in the area; N× shows N screen pixels a pixel of the image.
  function zoom() {
    const value = $('zoom').value, img = $('symbol');
    $('preview').classList.toggle('fit', value === 'fit');
    img.style.width = value === 'fit' || !img.naturalWidth ? '' : `${img.naturalWidth * Number(value)}px`;
  }

  // A link of the form #symbology=...&text=... restores its settings.
  function restore() {
    const p = new URLSearchParams(location.hash.slice(1));
    if (!p.has('symbology')) return false;
    selectSymbology(p.get('symbology'));
    for (const [n, v] of p) {
      const input = $(`opt-${n}`);
      if (!input || n === 'symbology') continue;
      if (input.type === 'checkbox') input.checked = v === 'true';
      else input.value = v;
    }
    return true;
  }

  async function init() {
    const list = fetch('symbologies.json').then((r) => r.json());
    try {
      await barsmith.ready;
    } catch (err) {
      $('err-text').textContent = `The WebAssembly engine did not load: ${err.message}`;
      return;
    }
    catalog = await list;
    catalog.sort((a, b) => a.display.localeCompare(b.display));
    const select = $('opt-symbology');
    for (const s of catalog) select.add(new Option(s.display, s.name));
    if (!$('opt-dpi')) addSizeDpi();
    if (!restore()) selectSymbology('qrcode');
    select.addEventListener('change', () => {
      selectSymbology(select.value);
      update();
    });
    $('form').addEventListener('input', (e) => {
      if (e.target === select) return;
      if (e.target.id === 'opt-dots') dotSizeWithDots();
      schedule();
    });
    $('form').addEventListener('submit', (e) => e.preventDefault());
    $('zoom').addEventListener('change', zoom);
    $('size-dpi')?.addEventListener('input', schedule);
    for (const button of document.querySelectorAll('[data-copy]')) {
      button.addEventListener('click', async () => {
        await navigator.clipboard.writeText($(button.dataset.copy).textContent);
        button.textContent = 'Copied';
        setTimeout(() => { button.textContent = 'Copy'; }, 1500);
      });
    }
    update();
  }

  // Without a dpi option of the API's own, a resolution for the size in millimetres only.
  function addSizeDpi() {
    const input = document.createElement('input');
    Object.assign(input, { id: 'size-dpi', type: 'number', min: '1', step: 'any', placeholder: 'dpi',
      title: 'resolution, for the size in millimetres' });
    input.style.width = '5rem';
    $('size').before(input);
  }

  init();
}
