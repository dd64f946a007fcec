'use strict';
// The playground: builds the option form from symbologies.json, asks /barcode for the symbol as the user types,
// and shows each error next to the field it names.
(() => {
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
  let controller;
  let seq = 0;
  let shownUrl;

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
    if (opt.own) {
      const doc = document.createElement('span');
      doc.className = 'doc';
      doc.textContent = opt.doc;
      wrap.append(doc);
    }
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
  }

  function params() {
    const p = new URLSearchParams({ symbology: current.name, text: $('opt-text').value });
    for (const opt of current.options) {
      const input = $(`opt-${opt.name}`);
      if (input.type === 'checkbox') {
        if (input.checked !== (opt.default === true)) p.set(opt.name, String(input.checked));
      } else if (input.value !== '' && input.value.toLowerCase() !== String(opt.default)) {
        p.set(opt.name, input.value);
      }
    }
    return p;
  }

  function clearErrors() {
    for (const el of document.querySelectorAll('.error')) el.textContent = '';
    for (const el of document.querySelectorAll('[aria-invalid]')) el.removeAttribute('aria-invalid');
  }

  function showError(body) {
    const name = body.parameter && $(`err-${body.parameter}`) ? body.parameter : 'text';
    $(`err-${name}`).textContent = body.error;
    const input = $(`opt-${name}`);
    if (input) input.setAttribute('aria-invalid', 'true');
    $('symbol').dataset.state = 'error';
    for (const f of ['svg', 'png', 'eps']) $(`download-${f}`).removeAttribute('href');
  }

  function schedule() {
    clearTimeout(timer);
    timer = setTimeout(update, 150);
  }

  async function update() {
    const p = params();
    const query = p.toString();
    history.replaceState(null, '', `#${query}`);
    $('request-url').textContent = new URL(`barcode?${query}`, location.href).href;
    if (controller) controller.abort();
    controller = new AbortController();
    const mine = ++seq;
    const text = $('opt-text').value;
    const img = $('symbol');
    img.dataset.state = 'loading';
    let res;
    let body;
    try {
      res = await fetch(`barcode?${query}&format=svg`, { signal: controller.signal });
      body = res.ok ? await res.blob() : await res.json().catch(() => ({ error: `${res.status} ${res.statusText}` }));
    } catch (err) {
      if (err.name === 'AbortError') return;
      body = { error: `The server did not answer: ${err.message}` };
    }
    if (mine !== seq) return;
    clearErrors();
    if (!res || !res.ok) {
      $('warning').hidden = true;
      showError(body);
      return;
    }
    const warning = res.headers.get('X-Barsmith-Warning');
    $('warning').hidden = !warning;
    $('warning').textContent = warning || '';
    const url = URL.createObjectURL(body);
    img.onload = () => {
      if (mine !== seq) return;
      img.dataset.text = text;
      img.dataset.state = 'ready';
    };
    img.src = url;
    if (shownUrl) URL.revokeObjectURL(shownUrl);
    shownUrl = url;
    for (const f of ['svg', 'png', 'eps']) {
      const a = $(`download-${f}`);
      a.href = `barcode?${query}&format=${f}`;
      a.download = `${current.name}.${f}`;
    }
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
    catalog = await (await fetch('symbologies.json')).json();
    catalog.sort((a, b) => a.display.localeCompare(b.display));
    const select = $('opt-symbology');
    for (const s of catalog) select.add(new Option(s.display, s.name));
    if (!restore()) selectSymbology('qrcode');
    select.addEventListener('change', () => {
      selectSymbology(select.value);
      update();
    });
    $('form').addEventListener('input', (e) => { if (e.target !== select) schedule(); });
    $('form').addEventListener('submit', (e) => e.preventDefault());
    update();
  }

  init();
})();
