// The page: picks the file, the columns and the period, hands the work to
// the worker, and draws the input above its values on one index axis.
import { formatFloat32 } from "./csv.js";

const NO_VALUE_BITS = 0x7f7fc99e;
const $ = (id) => document.getElementById(id);
const canvas = $("chart");
const worker = new Worker(new URL("./worker.js", import.meta.url), { type: "module" });

const state = { name: "", header: [], data: null, pointer: -1, request: 0, base: null };
// What the chart shows, for anyone (a test, a console) who wants to check it.
window.veltraneChart = state;

function setBusy(text) {
  document.body.dataset.state = "busy";
  $("status").textContent = text;
}

const pointerHint = $("readout").textContent;

// No row is pointed at: the readout would describe data no longer shown.
function clearPointer() {
  state.pointer = -1;
  $("readout").textContent = pointerHint;
}

function showError(message) {
  document.body.dataset.state = "error";
  $("error").textContent = message;
  $("error").hidden = false;
  $("status").textContent = "";
  $("download").disabled = true;
  state.data = null;
  clearPointer();
  draw();
}

function clearError() {
  $("error").hidden = true;
  $("error").textContent = "";
}

function openFile(name, source) {
  clearError();
  state.name = name;
  setBusy(`Reading ${name}…`);
  worker.postMessage({ type: "open", name, ...source });
}

function periodValue() {
  const text = $("period").value.trim();
  const period = Number(text);
  if (text === "" || !Number.isInteger(period) || period < -(2 ** 31) || period > 2 ** 31 - 1)
    return null;
  return period;
}

function compute() {
  const period = periodValue();
  if (period === null) return showError(`period must be a whole number in 32-bit signed range, not "${$("period").value}"`);
  clearError();
  setBusy(`Computing ${$("column").value} at period ${period}…`);
  worker.postMessage({
    type: "compute", id: ++state.request, column: $("column").value,
    indexColumn: $("index-column").value, period,
  });
}

worker.onmessage = ({ data }) => {
  if (data.id !== undefined && data.id !== state.request) return; // a newer request is on its way
  if (data.type === "opened") {
    state.header = data.header;
    fillColumns(data.header);
    compute();
  } else if (data.type === "progress") {
    $("status").textContent = `Read ${data.rows.toLocaleString("en")} rows…`;
  } else if (data.type === "computed") {
    const period = periodValue();
    state.data = { ...data, column: $("column").value, indexColumn: $("index-column").value, period };
    clearPointer();
    $("status").textContent = `${data.inputs.length.toLocaleString("en")} rows of ${state.name}`;
    $("download").disabled = false;
    document.body.dataset.state = "ready";
    draw();
  } else if (data.type === "download") {
    const link = document.createElement("a");
    link.href = URL.createObjectURL(data.blob);
    link.download = data.name;
    link.click();
    setTimeout(() => URL.revokeObjectURL(link.href), 1000);
    $("status").textContent = `Saved ${data.name}`;
  } else if (data.type === "error") {
    showError(data.message);
  }
};
worker.onerror = (event) => showError(`The worker failed: ${event.message}`);

function fillColumns(header) {
  const previous = $("column").value, previousIndex = $("index-column").value;
  const options = (names) => names.map((name) => new Option(name, name));
  $("column").replaceChildren(...options(header));
  $("index-column").replaceChildren(new Option("(row number)", ""), ...options(header));
  // The first column is taken for the index when there are others.
  $("column").value = header.includes(previous) ? previous : header[header.length > 1 ? 1 : 0];
  $("index-column").value = header.includes(previousIndex) ? previousIndex : header.length > 1 ? header[0] : "";
}

// Controls.
$("file").addEventListener("change", (event) => {
  const [file] = event.target.files;
  if (file) openFile(file.name, { file });
});
$("column").addEventListener("change", compute);
$("index-column").addEventListener("change", compute);
let periodTimer;
$("period").addEventListener("input", () => {
  clearTimeout(periodTimer);
  periodTimer = setTimeout(compute, 200);
});
$("download").addEventListener("click", () => {
  const d = state.data;
  if (!d) return;
  const base = state.name.replace(/\.[^.]*$/, "");
  worker.postMessage({
    type: "download", column: d.column, indexColumn: d.indexColumn, period: d.period,
    name: `${base}-${d.column}-period-${d.period}.csv`.replace(/[\\/:*?"<>|\x00-\x1f]/g, "_"),
  });
});
for (const target of [document.documentElement]) {
  target.addEventListener("dragover", (event) => {
    event.preventDefault();
    $("drop").classList.add("dragging");
  });
  target.addEventListener("dragleave", () => $("drop").classList.remove("dragging"));
  target.addEventListener("drop", (event) => {
    event.preventDefault();
    $("drop").classList.remove("dragging");
    const file = event.dataTransfer?.files?.[0];
    if (file) openFile(file.name, { file });
  });
}

// The chart.
const colours = () => {
  const style = getComputedStyle(document.documentElement);
  const get = (name) => style.getPropertyValue(name).trim();
  return { text: get("--text"), muted: get("--muted"), grid: get("--grid"), axis: get("--axis"),
    input: get("--input"), value: get("--value"), background: get("--background") };
};

// About `count` round numbers that span [low, high].
function ticks(low, high, count, whole = false) {
  if (!(high > low)) return [low];
  let step = 10 ** Math.floor(Math.log10((high - low) / count));
  for (const factor of [1, 2, 5, 10]) {
    if ((high - low) / (step * factor) <= count) {
      step *= factor;
      break;
    }
  }
  if (whole) step = Math.max(1, Math.round(step));
  const result = [];
  for (let t = Math.ceil(low / step) * step; t <= high + step * 1e-9; t += step) result.push(Number(t.toPrecision(12)));
  return result;
}

const tickLabel = (t) => (Math.abs(t) >= 1e6 || (Math.abs(t) < 1e-3 && t !== 0) ? t.toExponential(2) : String(t));

// Finite, charted values: the marker, NaN and infinities are gaps.
function charted(values, bits) {
  return (i) => {
    const v = values[i];
    return Number.isFinite(v) && (!bits || bits[i] !== NO_VALUE_BITS) ? v : null;
  };
}

function rangeOf(n, at) {
  let low = Infinity, high = -Infinity;
  for (let i = 0; i < n; ++i) {
    const v = at(i);
    if (v !== null) {
      if (v < low) low = v;
      if (v > high) high = v;
    }
  }
  if (low === Infinity) return null;
  if (low === high) return [low - 1, high + 1];
  const pad = (high - low) * 0.05;
  return [low - pad, high + pad];
}

// The line of one series, thinned to the first, lowest, highest and last
// point of each pixel column, so that spikes stay; gaps break the line.
function line(context, n, at, x, y) {
  context.beginPath();
  let drawing = false;
  const columns = Math.max(1, Math.round(x(n - 1) - x(0)));
  if (n <= 2 * columns) {
    for (let i = 0; i < n; ++i) {
      const v = at(i);
      if (v === null) drawing = false;
      else if (drawing) context.lineTo(x(i), y(v));
      else context.moveTo(x(i), y(v)), (drawing = true);
    }
  } else {
    const perColumn = n / columns;
    for (let c = 0; c < columns; ++c) {
      const from = Math.floor(c * perColumn), to = Math.min(n, Math.floor((c + 1) * perColumn));
      let low = null, high = null, lowAt = 0, highAt = 0, first = null, last = null;
      for (let i = from; i < to; ++i) {
        const v = at(i);
        if (v === null) {
          if (first !== null) drawColumn();
          drawing = false;
          first = low = high = null;
          continue;
        }
        if (first === null) first = v, low = high = v, lowAt = highAt = i;
        if (v < low) low = v, lowAt = i;
        if (v > high) high = v, highAt = i;
        last = v;
      }
      if (first !== null) drawColumn();
      function drawColumn() {
        const px = x((from + to - 1) / 2);
        const points = [first, ...(lowAt < highAt ? [low, high] : [high, low]), last];
        for (const v of points) {
          if (drawing) context.lineTo(px, y(v));
          else context.moveTo(px, y(v)), (drawing = true);
        }
      }
    }
  }
  context.stroke();
}

function layout(width, height) {
  const left = 72, right = 16, top = 34, bottom = 44, gap = 30;
  const panel = (height - top - bottom - gap) / 2;
  return { left, right: width - right, panels: [[top, top + panel], [top + panel + gap, top + 2 * panel + gap]], bottom: height - bottom };
}

function draw() {
  const ratio = window.devicePixelRatio || 1;
  const width = canvas.clientWidth, height = canvas.clientHeight;
  canvas.width = Math.round(width * ratio);
  canvas.height = Math.round(height * ratio);
  const base = document.createElement("canvas");
  base.width = canvas.width;
  base.height = canvas.height;
  const context = base.getContext("2d");
  context.scale(ratio, ratio);
  const c = colours();
  context.font = "12px system-ui, sans-serif";
  const d = state.data;
  if (!d) {
    context.fillStyle = $("error").hidden ? c.muted : c.text;
    context.fillText($("error").hidden ? "Open a CSV file to see its series." : "No chart: see the message above.", 16, 40);
    state.base = base;
    return overlay();
  }
  const n = d.inputs.length;
  const box = layout(width, height);
  const x = (i) => box.left + (n > 1 ? (i / (n - 1)) * (box.right - box.left) : (box.right - box.left) / 2);
  const bits = new Uint32Array(d.values.buffer, d.values.byteOffset, d.values.length);
  const series = [
    { at: charted(d.inputs), colour: c.input, name: `input: ${d.column}` },
    { at: charted(d.values, bits), colour: c.value, name: `value: period ${d.period}` },
  ];
  state.scales = [];
  series.forEach((s, panel) => {
    const [top, bottom] = box.panels[panel];
    const range = rangeOf(n, s.at) ?? [0, 1];
    const y = (v) => bottom - ((v - range[0]) / (range[1] - range[0])) * (bottom - top);
    state.scales.push(y);
    // Grid and y ticks.
    context.strokeStyle = c.grid;
    context.fillStyle = c.muted;
    context.lineWidth = 1;
    context.textAlign = "right";
    context.textBaseline = "middle";
    for (const t of ticks(range[0], range[1], Math.max(2, Math.floor((bottom - top) / 40)))) {
      const py = Math.round(y(t)) + 0.5;
      context.beginPath();
      context.moveTo(box.left, py);
      context.lineTo(box.right, py);
      context.stroke();
      context.fillText(tickLabel(t), box.left - 6, py);
    }
    context.strokeStyle = c.axis;
    context.strokeRect(box.left + 0.5, top + 0.5, box.right - box.left, bottom - top);
    // The line, then its legend.
    context.save();
    context.beginPath();
    context.rect(box.left, top, box.right - box.left, bottom - top);
    context.clip();
    context.strokeStyle = s.colour;
    context.lineWidth = 1.5;
    line(context, n, s.at, x, y);
    context.restore();
    context.textAlign = "left";
    context.textBaseline = "bottom";
    context.fillStyle = s.colour;
    context.fillRect(box.left, top - 12, 18, 3);
    context.fillStyle = c.text;
    context.fillText(s.name + (rangeOf(n, s.at) ? "" : " (no values)"), box.left + 24, top - 5);
  });
  // The shared index axis.
  context.fillStyle = c.muted;
  context.strokeStyle = c.axis;
  context.textAlign = "center";
  context.textBaseline = "top";
  const bottom = box.panels[1][1];
  for (const t of ticks(0, n - 1, Math.max(2, Math.floor((box.right - box.left) / 110)), true)) {
    const px = Math.round(x(t)) + 0.5;
    context.beginPath();
    context.moveTo(px, bottom);
    context.lineTo(px, bottom + 5);
    context.stroke();
    context.fillText(d.labels ? d.labels[t] : String(t), px, bottom + 8);
  }
  context.fillStyle = c.text;
  context.fillText(d.indexColumn || "row", (box.left + box.right) / 2, bottom + 26);
  state.x = x;
  state.box = box;
  state.base = base;
  overlay();
}

// The chart with the pointer's row marked, and the readout under it.
function overlay() {
  const context = canvas.getContext("2d");
  context.setTransform(1, 0, 0, 1, 0, 0);
  context.clearRect(0, 0, canvas.width, canvas.height);
  if (state.base) context.drawImage(state.base, 0, 0);
  const d = state.data, i = state.pointer;
  if (!d || i < 0) return;
  const ratio = window.devicePixelRatio || 1;
  context.scale(ratio, ratio);
  const c = colours();
  const box = layout(canvas.clientWidth, canvas.clientHeight);
  const px = Math.round(state.x(i)) + 0.5;
  context.strokeStyle = c.muted;
  context.setLineDash([3, 3]);
  context.beginPath();
  context.moveTo(px, box.panels[0][0]);
  context.lineTo(px, box.panels[1][1]);
  context.stroke();
  context.setLineDash([]);
  const bits = new Uint32Array(d.values.buffer, d.values.byteOffset, d.values.length);
  [charted(d.inputs)(i), charted(d.values, bits)(i)].forEach((v, panel) => {
    if (v === null) return;
    context.fillStyle = panel ? c.value : c.input;
    context.beginPath();
    context.arc(px, state.scales[panel](v), 3.5, 0, 2 * Math.PI);
    context.fill();
  });
  const value = bits[i] === NO_VALUE_BITS ? "no value" : formatFloat32(d.values[i]);
  $("readout").textContent =
    `${d.indexColumn || "row"} ${d.labels ? d.labels[i] : i} · input ${formatFloat32(d.inputs[i])} · value ${value}`;
}

canvas.addEventListener("pointermove", (event) => {
  const d = state.data;
  if (!d) return;
  const box = layout(canvas.clientWidth, canvas.clientHeight);
  const rect = canvas.getBoundingClientRect();
  const fraction = (event.clientX - rect.left - box.left) / (box.right - box.left);
  state.pointer = Math.min(d.inputs.length - 1, Math.max(0, Math.round(fraction * (d.inputs.length - 1))));
  overlay();
});
canvas.addEventListener("keydown", (event) => {
  const d = state.data;
  if (!d) return;
  const step = { ArrowLeft: -1, ArrowRight: 1, PageDown: -100, PageUp: 100 }[event.key];
  if (step === undefined) return;
  event.preventDefault();
  state.pointer = Math.min(d.inputs.length - 1, Math.max(0, (state.pointer < 0 ? 0 : state.pointer) + step));
  overlay();
});
new ResizeObserver(() => draw()).observe(canvas);
matchMedia("(prefers-color-scheme: dark)").addEventListener("change", draw);

// The bundled sample, until another file is opened.
fetch("eu-stock-markets.csv")
  .then((response) => {
    if (!response.ok) throw new Error(`the sample answered ${response.status}`);
    return response.text();
  })
  .then((text) => openFile("eu-stock-markets.csv", { text }))
  .catch((error) => showError(`Could not load the bundled sample: ${error.message}. Open a CSV file instead.`));
