// Both builds of the module against the native library, bit for bit, on the
// same random and adversarial series: more than 10^6 outputs over every kind
// of window the kernels treat apart (sliding stretches and their breaks,
// windows summed anew, zero sums, infinities, NaN, subnormals).
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { test } from "node:test";
import { bitsOf, env, hex, modules } from "./helpers.js";

// xorshift32: the same series on every run.
function random(seed) {
  let state = seed >>> 0 || 1;
  return () => {
    state ^= state << 13;
    state >>>= 0;
    state ^= state >>> 17;
    state ^= state << 5;
    state >>>= 0;
    return state;
  };
}

const floatOfBits = (bits) => new Float32Array(new Uint32Array([bits]).buffer)[0];

// Each kind fills `length` floats from a generator of 32-bit words.
const kinds = {
  // Closes in cents around 1000, a random walk: the sliding path.
  prices: (next, length) => {
    let price = 100000;
    return Float32Array.from({ length }, () => (price += (next() % 201) - 100) / 100);
  },
  // Any finite float: windows summed anew.
  wide: (next, length) =>
    Float32Array.from({ length }, () => {
      const bits = next();
      return (bits & 0x7f800000) === 0x7f800000 ? floatOfBits(bits & 0xbfffffff) : floatOfBits(bits);
    }),
  // Prices broken by huge and tiny values, negatives and zeros: stretches end and restart.
  breaks: (next, length) => {
    const values = kinds.prices(next, length);
    const odd = [1e30, -1e30, 1e-30, 0, -0, -5000, 2 ** 60, -(2 ** 60), 3e38, -3e38];
    for (let i = next() % 50; i < length; i += 1 + (next() % 700)) values[i] = odd[next() % odd.length];
    return values;
  },
  // Small whole numbers of both signs: plain sums of zero, weighted sums of zero.
  zeroSums: (next, length) => Float32Array.from({ length }, () => (next() % 5) - 2),
  // Prices with infinities of either sign.
  infinities: (next, length) => {
    const values = kinds.prices(next, length);
    for (let i = next() % 100; i < length; i += 1 + (next() % 400)) values[i] = next() & 1 ? Infinity : -Infinity;
    return values;
  },
  // Prices with NaNs of any sign and payload, quiet and signalling.
  nans: (next, length) => {
    const bits = new Uint32Array(kinds.prices(next, length).buffer);
    for (let i = next() % 100; i < length; i += 1 + (next() % 400))
      bits[i] = 0x7f800000 | (next() & 0x807fffff) | 1;
    return new Float32Array(bits.buffer);
  },
  // Subnormals, zeros and the smallest normals: tiny sums and quotients.
  subnormals: (next, length) =>
    Float32Array.from({ length }, () => {
      const bits = next();
      return floatOfBits((bits & 0x80000000) | (bits & 3 ? bits & 0x007fffff : bits & 0x00ffffff));
    }),
  // Huge values that cancel beside tiny ones: the order of summation shows.
  cancelling: (next, length) => {
    const parts = [2 ** 100, -(2 ** 100), 3e38, -3e38, 2 ** -149, 1, -2, 2 ** -28, 3 * 2 ** -54];
    return Float32Array.from({ length }, () => parts[next() % parts.length]);
  },
};

const periods = [-1, 0, 1, 2, 3, 4, 5, 6, 8, 9, 10, 11, 16, 17, 20, 31, 50, 127, 128, 129, 200, 1000];

function series() {
  const all = [];
  let seed = 1;
  for (const [kind, make] of Object.entries(kinds)) {
    for (const period of periods) {
      const next = random(seed++);
      // Long series, of a length that no vector divides; then the short
      // ones around the period, where warm-up and the first window meet.
      const long = (period >= 1000 ? 3000 : 7000) + (seed % 7);
      for (const length of [long, period - 1, period, period + 1, period + 7])
        if (length >= 0) all.push({ kind, period, values: make(next, length) });
    }
  }
  return all;
}

function nativeOutputs(all) {
  const chunks = [];
  for (const { period, values } of all) {
    chunks.push(new Uint8Array(Int32Array.of(period, values.length).buffer), new Uint8Array(values.buffer));
  }
  const run = spawnSync(env("VELTRANE_NATIVE"), { input: Buffer.concat(chunks), maxBuffer: 1 << 30 });
  assert.equal(run.status, 0, `native outputs: ${run.stderr}`);
  const out = new Float32Array(run.stdout.buffer.slice(run.stdout.byteOffset, run.stdout.byteOffset + run.stdout.length));
  let at = 0;
  return all.map(({ values }) => out.subarray(at, (at += values.length)));
}

const all = series();
const expected = nativeOutputs(all);
const outputs = all.reduce((sum, { values }) => sum + values.length, 0);

for (const { name, v } of await modules()) {
  test(`${name} module gives the native library's bits on ${outputs} outputs`, () => {
    assert.ok(outputs >= 1e6);
    all.forEach(({ kind, period, values }, n) => {
      const got = bitsOf(v.compute(values, period));
      const want = bitsOf(expected[n]);
      for (let i = 0; i < got.length; ++i) {
        if (got[i] !== want[i])
          assert.fail(`${kind}, period ${period}, length ${values.length}: output ${i} is ` +
            `${hex([got[i]])}, native ${hex([want[i]])}`);
      }
    });
  });
}
