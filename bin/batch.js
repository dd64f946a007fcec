'use strict';
// Batch mode: rows of a CSV or JSON Lines file handed out in chunks to worker threads that make and write
// the symbols (with one job, all on this thread); a progress bar on a terminal, and the failed rows named
// at the end.
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { Worker } = require('node:worker_threads');
const { UsageError, findSymbology, unknownSymbology } = require('./options');
const { targetOf } = require('./batch-row');

const CHUNK = 64;

// RFC 4180 CSV: quoted fields may hold commas, quotes ("") and line ends. Returns [{ line, cells }], and
// { line, error } for a record whose quoted field is never closed: the reading goes on at its next line.
function parseCsv(text) {
  const records = [];
  let cells = [], cell = '', quoted = false, line = 1, start = 1, i = 0, any = false, from = 0;
  const endCell = () => { cells.push(cell); cell = ''; };
  const endRecord = () => {
    endCell();
    if (any || cells.length > 1 || cells[0] !== '') records.push({ line: start, cells });
    cells = [];
    any = false;
  };
  if (text.charCodeAt(0) === 0xfeff) i = 1;
  for (; i < text.length; i++) {
    const c = text[i];
    if (quoted) {
      if (c === '"') {
        if (text[i + 1] === '"') { cell += '"'; i++; } else quoted = false;
      } else {
        if (c === '\n') line++;
        cell += c;
      }
    } else if (c === '"' && cell === '') {
      quoted = true;
      any = true;
    } else if (c === ',') {
      endCell();
    } else if (c === '\n' || c === '\r') {
      if (c === '\r' && text[i + 1] === '\n') i++;
      endRecord();
      line++;
      start = line;
      from = i + 1;
    } else {
      cell += c;
    }
    if (quoted && i === text.length - 1) {
      // The file ends inside a quoted field: that record is malformed; read on from the line after its start.
      records.push({ line: start, error: `a quoted field opened on line ${start} is not closed` });
      const next = text.indexOf('\n', from);
      if (next < 0) return records;
      cells = [];
      cell = '';
      quoted = false;
      any = false;
      line = start + 1;
      start = line;
      i = next;
      from = next + 1;
    }
  }
  if (quoted) records.push({ line: start, error: `a quoted field opened on line ${start} is not closed` });
  else if (cell !== '' || cells.length) endRecord();
  return records;
}

// The rows of a batch file as [{ row, line, record }], record an object of column names and values.
function readRows(file) {
  let text;
  try {
    text = fs.readFileSync(file, 'utf8');
  } catch (e) {
    throw new UsageError(`cannot read the batch file: ${e.message}`);
  }
  const jsonLines = /\.(jsonl|ndjson|json)$/i.test(file) || (!/\.csv$/i.test(file) && /^\s*\{/.test(text));
  const rows = [];
  if (jsonLines) {
    text.split('\n').forEach((raw, i) => {
      if (raw.trim() === '') return;
      let record;
      try {
        record = JSON.parse(raw);
      } catch (e) {
        record = { __error: `not JSON: ${e.message}` };
      }
      if (record === null || typeof record !== 'object' || Array.isArray(record)) {
        record = { __error: 'not a JSON object' };
      }
      rows.push({ row: rows.length + 1, line: i + 1, record, json: true });
    });
    return rows;
  }
  const records = parseCsv(text);
  if (records.length === 0) return rows;
  if (records[0].error) throw new UsageError(`CSV: the header row: ${records[0].error}`);
  const header = records[0].cells.map((h) => h.trim());
  if (!header.includes('text') && !header.includes('data')) {
    throw new UsageError('CSV: the header row must name a "text" column');
  }
  for (const { line, cells, error } of records.slice(1)) {
    if (error) {
      rows.push({ row: rows.length + 1, line, record: { __error: `CSV: ${error}` }, json: false });
      continue;
    }
    const record = Object.create(null); // a "__proto__" column is a column like any other
    header.forEach((h, i) => { if (h !== '' && cells[i] !== undefined && cells[i] !== '') record[h] = cells[i]; });
    if (cells.length > header.length) record.__error = `${cells.length} cells for ${header.length} columns`;
    rows.push({ row: rows.length + 1, line, record, json: false });
  }
  return rows;
}

const clock = (seconds) => {
  const s = Math.max(0, Math.round(seconds));
  return s >= 3600 ? `${Math.floor(s / 3600)}:${String(Math.floor(s / 60) % 60).padStart(2, '0')}:${String(s % 60)
    .padStart(2, '0')}` : `${Math.floor(s / 60)}:${String(s % 60).padStart(2, '0')}`;
};

// The bar, the count, the rate since the start and the time left at that rate.
function progressLine(n, total, failed, seconds, columns) {
  const width = Math.max(10, Math.min(40, (columns || 80) - 60));
  const filled = Math.round((n / total) * width);
  const rate = seconds > 0 ? n / seconds : 0;
  const eta = n >= total ? 'done' : rate > 0 ? `ETA ${clock((total - n) / rate)}` : 'ETA --:--';
  return `[${'#'.repeat(filled)}${'.'.repeat(width - filled)}] ${String(Math.floor((n / total) * 100)).padStart(3)}% ` +
    `${n}/${total}, ${rate >= 100 ? Math.round(rate) : rate.toFixed(1)}/s, ${eta}${failed ? `, ${failed} failed` : ''}`;
}

function progressBar(stream, total) {
  if (!stream.isTTY || total === 0) return { update() {}, done() {} };
  let last = 0;
  const started = Date.now();
  const draw = (n, failed) => {
    stream.write(`\r${progressLine(n, total, failed, (Date.now() - started) / 1000, stream.columns)} \x1b[K`);
  };
  return {
    update(n, failed) {
      const now = Date.now();
      if (now - last >= 100 || n === total) { last = now; draw(n, failed); }
    },
    done(n, failed) { draw(n, failed); stream.write('\n'); },
  };
}

function run(values, positionals) {
  if (positionals.length > 1) throw new UsageError(`too many arguments: ${positionals.slice(1).join(' ')}`);
  if (values.output !== undefined) throw new UsageError('--output makes one symbol; batch mode writes to --out-dir');
  let symbology;
  if (positionals.length === 1) {
    const entry = findSymbology(positionals[0]);
    if (!entry) throw unknownSymbology(positionals[0]);
    symbology = entry.id;
  }
  let jobs = os.availableParallelism();
  if (values.jobs !== undefined) {
    jobs = Number(values.jobs);
    if (!Number.isInteger(jobs) || jobs < 1 || jobs > 256) throw new UsageError('--jobs must be a number from 1 to 256');
  }
  const format = (values.format || 'png').toLowerCase();
  const outDir = path.resolve(values['out-dir'] || '.');
  const flags = { ...values };
  for (const name of ['batch', 'out-dir', 'jobs', 'format', 'output', 'binary', 'list', 'help', 'version', 'input-file']) {
    delete flags[name];
  }
  const batch = { flags, symbology, format, outDir };

  // The workers start (each loads the module) while this thread reads the rows: as many as the file's size
  // promises chunks of rows (a row takes some 30 bytes), at most --jobs.
  const spawned = [];
  if (jobs > 1) {
    let size = 0;
    try {
      size = fs.statSync(values.batch).size;
    } catch {
      size = 0;
    }
    const count = Math.min(jobs, Math.ceil(size / (CHUNK * 30)));
    for (let i = 0; i < count; i++) spawned.push(new Worker(path.join(__dirname, 'batch-worker.js'), { workerData: batch }));
  }
  let rows;
  try {
    rows = readRows(values.batch);
    refuseDuplicates(rows, batch);
    fs.mkdirSync(outDir, { recursive: true });
  } catch (e) {
    for (const w of spawned) w.terminate();
    if (e instanceof UsageError) throw e;
    throw new UsageError(`cannot make the output folder: ${e.message}`);
  }

  const failures = [];
  let finished = 0, written = 0;
  const bar = progressBar(process.stderr, rows.length);
  const take = (m) => {
    finished += m.done;
    written += m.written;
    failures.push(...m.failures);
    bar.update(finished, failures.length);
  };
  const finish = () => {
    bar.done(finished, failures.length);
    failures.sort((a, b) => a.row - b.row);
    process.stderr.write(`barsmith: ${written} of ${rows.length} symbols written to ${outDir}` +
      `${failures.length ? `, ${failures.length} failed:` : ''}\n`);
    for (const f of failures) process.stderr.write(`  row ${f.row} (line ${f.line}): ${f.message}\n`);
    return failures.length ? 1 : 0;
  };

  // One job: everything on this thread, one row after the other.
  if (jobs === 1) {
    const { makeChunk } = require('./batch-row');
    for (let i = 0; i < rows.length; i += CHUNK) take(makeChunk(rows.slice(i, i + CHUNK), batch));
    return finish();
  }

  return new Promise((resolve) => {
    let next = 0;
    const workers = [];
    // Each worker has two chunks at a time, so that it never waits for the next.
    const inFlight = new Map();
    const send = (w) => {
      const pending = inFlight.get(w);
      if (next >= rows.length) {
        if (pending.length === 0) w.postMessage(null);
        return;
      }
      const chunk = rows.slice(next, next + CHUNK);
      pending.push(chunk);
      w.postMessage(chunk);
      next += CHUNK;
    };
    if (rows.length === 0) {
      for (const w of spawned) w.terminate();
      resolve(finish());
      return;
    }
    if (spawned.length === 0) spawned.push(new Worker(path.join(__dirname, 'batch-worker.js'), { workerData: batch }));
    let alive = spawned.length;
    for (const w of spawned) {
      workers.push(w);
      inFlight.set(w, []);
      w.on('message', (m) => {
        inFlight.get(w).shift();
        send(w);
        take(m);
      });
      // A worker that dies takes its chunk with it: those rows are failures, the others go on.
      w.on('error', (e) => {
        for (const chunk of inFlight.get(w)) {
          for (const r of chunk) failures.push({ row: r.row, line: r.line, message: `worker failed: ${e.message}` });
          finished += chunk.length;
        }
        inFlight.set(w, []);
      });
      w.on('exit', () => { if (--alive === 0) resolve(finish()); });
      send(w);
      send(w);
    }
  });
}

// A second row writing the file of an earlier one fails, naming both lines; the first is written.
function refuseDuplicates(rows, batch) {
  const seen = new Map();
  for (const row of rows) {
    if (row.record.__error) continue;
    let target;
    try {
      target = targetOf(row, batch);
    } catch {
      continue; // the row fails with its own message when it is made
    }
    const first = seen.get(target);
    if (first) {
      row.record = { __error: `the output file ${JSON.stringify(path.relative(batch.outDir, target))} is also ` +
        `named on line ${first.line}; line ${row.line} is not written` };
    } else {
      seen.set(target, row);
    }
  }
}

module.exports = { run, parseCsv, readRows, progressLine };
