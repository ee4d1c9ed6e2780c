// The npm package's speed in Node: compute() (the module, with its copies in
// and out of the module's memory) against a plain JavaScript loop of the
// definition, on the same arrays in one run, over the native sweep's sizes
// and periods. Prints the speed-ups as Markdown tables.
//
//   node bench/wasm.mjs [PACKAGE_DIR] [--filter REGEX]
//
// PACKAGE_DIR is the package as the wasm preset lays it out
// (build/wasm/js/package by default); REGEX picks cases by their names,
// such as prices/10000/200.
import { resolve } from "node:path";
import { pathToFileURL } from "node:url";

const sizes = [100, 1000, 3000, 10000, 30000, 100000, 1000000, 10000000];
const periods = [1, 4, 10, 14, 20, 50, 200, 1000];
const smallSizes = [16, 64];
const kinds = ["prices", "wide"];

function usage(message) {
  process.stderr.write(`wasm.mjs: ${message}\nusage: node bench/wasm.mjs [PACKAGE_DIR] [--filter REGEX]\n`);
  process.exit(2);
}

let packageDir = new URL("../build/wasm/js/package/", import.meta.url).pathname;
let filter = /./;
const args = process.argv.slice(2);
for (let i = 0; i < args.length; ++i) {
  if (args[i] === "--filter") {
    if (i + 1 === args.length) usage("--filter needs a regular expression");
    try {
      filter = new RegExp(args[++i]);
    } catch (error) {
      usage(`--filter: ${error.message}`);
    }
  } else if (args[i].startsWith("-")) {
    usage(`unknown option ${JSON.stringify(args[i])}`);
  } else {
    packageDir = resolve(args[i]);
  }
}
let v;
try {
  const { load } = await import(pathToFileURL(`${packageDir}/index.js`).href);
  v = await load();
} catch (error) {
  usage(`cannot load the package in ${packageDir} (build the wasm preset first): ${error.message}`);
}

const NO_VALUE = v.NO_VALUE;
// The definition as written: each window summed anew in doubles.
function plain(input, period) {
  const size = input.length;
  const output = new Float32Array(size);
  for (let i = 0; i < size; ++i) {
    if (period < 1 || i < period - 1) {
      output[i] = NO_VALUE;
      continue;
    }
    let sum = 0, weighted = 0;
    for (let k = 1; k <= period; ++k) {
      const x = input[i - k + 1];
      weighted += k * x;
      sum += x;
    }
    output[i] = sum === 0 || sum !== sum ? NO_VALUE : -(weighted / sum);
  }
  return output;
}

// A small, fixed generator (xorshift128), so that every run times the same data.
function generator(seed) {
  let a = seed | 0, b = 0x9e3779b9, c = 0x243f6a88, d = 0xb7e15162;
  return () => {
    const t = a ^ (a << 11);
    a = b; b = c; c = d;
    d = (d ^ (d >>> 19) ^ t ^ (t >>> 8)) >>> 0;
    return d;
  };
}

// Closes in cents, moving up to 1% a day and drawn back towards 1000, as the
// native benchmark's; and any finite float, sign and exponent uniform.
function series(kind, size) {
  const next = generator(2024);
  const out = new Float32Array(size);
  if (kind === "prices") {
    const home = Math.log(1000);
    let logPrice = home;
    for (let i = 0; i < size; ++i) {
      logPrice += ((next() % 2001) - 1000) / 100000 - (logPrice - home) / 1000;
      out[i] = Math.round(Math.exp(logPrice) * 100) / 100;
    }
  } else {
    const bits = new Uint32Array(out.buffer);
    for (let i = 0; i < size; ++i)
      bits[i] = ((next() & 1) << 31) | ((next() % 255) << 23) | (next() & 0x7fffff);
  }
  return out;
}

// The least time per call over a few batches, each long enough to time.
function nsPerCall(call) {
  call(); // compiled and warm
  let best = Infinity, batch = 1, spent = 0;
  for (let round = 0; round < 3 && spent < 2e9; ) {
    const start = process.hrtime.bigint();
    for (let i = 0; i < batch; ++i) call();
    const ns = Number(process.hrtime.bigint() - start);
    spent += ns;
    if (ns < 5e7 && batch < 1e6) {
      batch *= Math.max(2, Math.ceil(5e7 / Math.max(ns, 1)));
      continue;
    }
    best = Math.min(best, ns / batch);
    ++round;
  }
  return best;
}

const results = new Map(); // "kind/size/period" -> { speedup, ns, plainNs }
function run(kind, size, period) {
  const name = `${kind}/${size}/${period}`;
  if (!filter.test(name)) return;
  const input = series(kind, size);
  const plainNs = nsPerCall(() => plain(input, period)) / size;
  const ns = nsPerCall(() => v.compute(input, period)) / size;
  results.set(name, { speedup: plainNs / ns, ns, plainNs });
  process.stderr.write(`${name}: ${(plainNs / ns).toPrecision(3)}x (${ns.toPrecision(3)} ns, plain ${plainNs.toPrecision(3)} ns)\n`);
}
for (const size of sizes) for (const kind of kinds) for (const period of periods) if (period < size) run(kind, size, period);
for (const size of smallSizes) for (const kind of kinds) for (const period of periods) run(kind, size, period);

const g3 = (x) => Number(x.toPrecision(3)).toString();
const cell = (name) => (results.has(name) ? `${g3(results.get(name).speedup)}×` : "–");
const sizeLabel = (size) => (String(size).replace(/^(\d)0+$/, (m, d) => (d === "1" ? "" : `${d}·`) + `10^${m.length - 1}`));
for (const [kind, title] of [["prices", "Price-like data (closes in cents around 1000)"], ["wide", "Wide-range data (any finite float)"]]) {
  console.log(`**${title}**: speed-up of \`compute\` over a plain JavaScript loop; ns per output at 10^7\n`);
  console.log(`| period | ${sizes.map(sizeLabel).join(" | ")} | ns at 10^7 (plain) |`);
  console.log(`|---:|${sizes.map(() => "---:|").join("")}---:|`);
  for (const period of periods) {
    const last = results.get(`${kind}/${sizes.at(-1)}/${period}`);
    console.log(`| ${period} | ${sizes.map((size) => cell(`${kind}/${size}/${period}`)).join(" | ")} | ${last ? `${g3(last.ns)} (${g3(last.plainNs)})` : "–"} |`);
  }
  console.log();
}
console.log("**Small calls**: speed-up over a plain JavaScript loop\n");
console.log(`| size | ${periods.join(" | ")} |`);
console.log(`|---:|${periods.map(() => "---:|").join("")}`);
for (const size of smallSizes)
  for (const kind of kinds)
    console.log(`| ${size} (${kind === "prices" ? "price" : "wide"}) | ${periods.map((p) => cell(`${kind}/${size}/${p}`)).join(" | ")} |`);
