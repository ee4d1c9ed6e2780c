// Reads the CSV and computes, off the page's thread, so that a file of
// millions of rows leaves the page responsive; reports progress as it goes.
import { InputError, parseFloat32, quoted, records, resultRows } from "./csv.js";
import { load } from "./veltrane/index.js";

let text = "";     // the open file
let header = [];
let series = null; // the column last read: { column, indexColumn, inputs, labels }

const post = (message, transfer = []) => self.postMessage(message, transfer);

function open(name, contents) {
  text = contents;
  series = null;
  const first = records(text).next();
  if (first.done || first.value[0].every((field) => field.trim() === ""))
    throw new InputError(`${name} is empty: a header row naming the columns comes first`);
  header = first.value[0].map((field) => field.trim());
  const twice = header.find((name, i) => header.indexOf(name) !== i);
  if (twice !== undefined) throw new InputError(`line 1: the header names column ${quoted(twice)} twice`);
  return header;
}

function read(column, indexColumn) {
  if (series && series.column === column && series.indexColumn === indexColumn) return series;
  const at = header.indexOf(column);
  const labelAt = indexColumn ? header.indexOf(indexColumn) : -1;
  let inputs = new Float32Array(1 << 16);
  const labels = indexColumn ? [] : null;
  let count = 0;
  let blank = 0; // the first blank line: only the end of the file may follow it
  for (const [fields, line] of records(text)) {
    if (line === 1) continue;
    if (fields.length === 1 && fields[0].trim() === "") {
      blank ||= line;
      continue;
    }
    if (blank) throw new InputError(`line ${blank}: a blank line before the end of the file`);
    if (fields.length !== header.length)
      throw new InputError(`line ${line}: ${fields.length} fields where the header has ${header.length}`);
    if (count === inputs.length) {
      const grown = new Float32Array(2 * count);
      grown.set(inputs);
      inputs = grown;
    }
    inputs[count++] = parseFloat32(fields[at], `line ${line}, column ${quoted(column)}: `);
    if (labels) labels.push(fields[labelAt].trim());
    if (count % 100000 === 0) post({ type: "progress", rows: count, fraction: 0.9 * (count / estimateRows()) });
  }
  if (count === 0) throw new InputError("the file has a header and no rows");
  series = { column, indexColumn, inputs: inputs.slice(0, count), labels };
  return series;
}

// About how many rows: the lines in the text, counted once per file.
let rowsEstimate = 0;
function estimateRows() {
  if (rowsEstimate === 0) rowsEstimate = Math.max(1, text.split("\n").length - 1);
  return rowsEstimate;
}

self.onmessage = async ({ data }) => {
  try {
    if (data.type === "open") {
      rowsEstimate = 0;
      post({ type: "opened", header: open(data.name, data.text ?? (await data.file.text())) });
    } else if (data.type === "compute") {
      const { inputs, labels } = read(data.column, data.indexColumn);
      const v = await load();
      const values = v.compute(inputs, data.period);
      post({ type: "computed", id: data.id, inputs: inputs.slice(), values, labels }, [values.buffer]);
    } else if (data.type === "download") {
      const { inputs, labels } = read(data.column, data.indexColumn);
      const values = (await load()).compute(inputs, data.period);
      const blob = new Blob([...resultRows(inputs, values, labels, data.indexColumn || "index")], { type: "text/csv" });
      post({ type: "download", blob, name: data.name });
    }
  } catch (error) {
    post({ type: "error", id: data.id, message: error instanceof InputError ? error.message : `${error.name}: ${error.message}` });
  }
};
