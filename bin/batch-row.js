'use strict';
// One batch row made into a symbol and written: its options from the row and the command-line defaults,
// its file inside the output folder.
const fs = require('node:fs');
const path = require('node:path');
const barsmith = require('..');
const { optionsFromFlags, fromText, findSymbology, optionOfFlag, inFlagNames, unknownSymbology } = require('./options');

const RESERVED = new Set(['symbology', 'text', 'data', 'file', 'output']);

// The row's output file: its `file` (or `output`) column, inside the output folder.
function targetOf(row, { format, outDir }) {
  const named = row.record.file !== undefined ? row.record.file : row.record.output;
  const file = named !== undefined ? String(named) : `row-${row.row}.${format}`;
  const target = path.resolve(outDir, file);
  if (!target.startsWith(outDir + path.sep)) throw new Error(`file ${JSON.stringify(file)} is outside the output folder`);
  return target;
}

function makeRow(row, batch) {
  const { record, json } = row;
  if (record.__error) throw new Error(record.__error);
  const name = record.symbology !== undefined ? record.symbology : batch.symbology;
  if (name === undefined) throw new Error('no symbology: give a symbology column or argument');
  const entry = findSymbology(name);
  if (!entry) throw new Error(unknownSymbology(name).message);
  const text = record.text !== undefined ? record.text : record.data;
  // Without a prototype, so that a "__proto__" key is an (unknown) option and not the object's prototype.
  const options = Object.assign(Object.create(null), optionsFromFlags(batch.flags, entry));
  options.symbology = entry.id;
  options.text = text === undefined ? '' : text;
  for (const [key, value] of Object.entries(record)) {
    if (RESERVED.has(key)) continue;
    const option = optionOfFlag(key);
    options[option] = json || typeof value !== 'string' ? value : fromText(entry, option, value);
  }
  const target = targetOf(row, batch);
  fs.mkdirSync(path.dirname(target), { recursive: true });
  barsmith.toFile(options, target);
}

// Makes and writes a chunk of rows: { done, written, failures }.
function makeChunk(rows, batch) {
  const failures = [];
  let written = 0;
  for (const row of rows) {
    try {
      makeRow(row, batch);
      written++;
    } catch (e) {
      failures.push({ row: row.row, line: row.line, message: inFlagNames(e.message.replace(/^barsmith: /, '')) });
    }
  }
  return { done: rows.length, written, failures };
}

module.exports = { makeChunk, targetOf };
