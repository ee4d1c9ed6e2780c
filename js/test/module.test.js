// The package's interface over both builds of the module: the named cases,
// `last`, streams, the refusals, and what the module itself is.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { describe, test } from "node:test";
import { bitsOf, env, floatsOf, hex, load, modules, namedCases, NO_VALUE } from "./helpers.js";

const builds = await modules();
const cases = namedCases();
const NO_VALUE_BITS = 0x7f7fc99e;

// Prices with a break (a huge value), zeros, NaN and infinities, so that a
// tail or a stream crosses every kind of window.
function mixedSeries(length) {
  const values = new Float32Array(length);
  for (let i = 0; i < length; ++i) values[i] = 1000 + ((i * 7919) % 263) / 8;
  values.set([1e30, 0, 0, NaN, Infinity, -Infinity, 2 ** -149, -3], length >> 1);
  return values;
}

for (const { name, v } of builds) {
  describe(`${name} module`, () => {
    test("gives every named case's bits", () => {
      for (const c of cases) {
        const out = v.compute(floatsOf(c.input), c.period);
        assert.deepEqual(hex(bitsOf(out)), hex(c.expected), c.name);
      }
    });

    test("nanForMarker puts NaN (0x7FC00000) where the marker would be, nothing else", () => {
      for (const c of cases) {
        const out = bitsOf(v.compute(floatsOf(c.input), c.period, { nanForMarker: true }));
        const expected = c.expected.map((b) => (b === NO_VALUE_BITS ? 0x7fc00000 : b));
        assert.deepEqual(hex(out), hex(expected), c.name);
      }
    });

    test("last: N gives the last N values of a whole call, bit for bit", () => {
      const series = mixedSeries(3000);
      for (const period of [-1, 0, 1, 2, 5, 20, 300, 2999, 3000, 3001]) {
        const whole = bitsOf(v.compute(series, period));
        for (const last of [0, 1, 2, period - 1, period, period + 1, 1600, 2999, 3000, 5000]) {
          if (last < 0) continue;
          const tail = bitsOf(v.compute(series, period, { last }));
          assert.equal(tail.length, Math.min(last, 3000));
          assert.deepEqual(tail, whole.slice(3000 - tail.length), `period ${period}, last ${last}`);
        }
      }
      assert.deepEqual(bitsOf(v.compute([1, 2, 3], 2, { last: 1, nanForMarker: true })),
        bitsOf(v.compute([1, 2, 3], 2).slice(2)));
    });

    test("a stream's values are those of one call over every close so far", () => {
      const series = mixedSeries(400);
      for (const period of [-3, 0, 1, 2, 4, 10, 64, 399, 401]) {
        const live = v.stream(period);
        const closes = [];
        for (let i = 0; i < series.length; ++i) {
          // Each bar is first seen at another close, then updated to its own.
          closes.push(series[(i * 31) % series.length]);
          const first = live.push(closes[i]);
          assert.equal(bitsOf(Float32Array.of(first))[0], bitsOf(v.compute(closes, period))[i]);
          if (i % 3 === 0) {
            closes[i] = series[i];
            const updated = live.update(series[i]);
            const whole = v.compute(closes, period, { last: 1 });
            assert.equal(bitsOf(Float32Array.of(updated))[0], bitsOf(whole)[0], `period ${period}, bar ${i}`);
          }
        }
      }
    });

    test("a stream's NaN is 0x7FC00000 and its warm-up NO_VALUE", () => {
      const live = v.stream(2);
      assert.equal(live.push(Infinity), NO_VALUE);
      const nan = live.push(1);
      assert.equal(bitsOf(Float32Array.of(nan))[0], 0x7fc00000);
    });

    test("arrays and typed arrays of other numbers are rounded to float32 once, to nearest", () => {
      const doubles = [1 + 2 ** -24, 1 + 3 * 2 ** -25, 16777217, 0.1, -1e39, 2 ** -150 * 1.5];
      const floats = Float32Array.from(doubles);
      const expected = bitsOf(v.compute(floats, 2));
      assert.deepEqual(bitsOf(v.compute(doubles, 2)), expected);
      assert.deepEqual(bitsOf(v.compute(Float64Array.from(doubles), 2)), expected);
      assert.deepEqual(bitsOf(v.compute(Int32Array.of(1, 2, 3, 16777217), 2)),
        bitsOf(v.compute(Float32Array.of(1, 2, 3, 16777216), 2)));
    });

    test("a series longer than memory holds is grown into, and the input is left alone", () => {
      const series = mixedSeries(1 << 20);
      const copy = series.slice();
      const out = v.compute(series, 50);
      assert.equal(out.length, series.length);
      assert.deepEqual(bitsOf(series), bitsOf(copy));
      assert.deepEqual(bitsOf(v.compute(series.subarray(900000), 50, { last: 10 })), bitsOf(out.slice(-10)));
    });
  });
}

describe("refusals", () => {
  const { v } = builds[0];
  const refuses = (call, type, pattern) => assert.throws(call, (e) => e instanceof type && pattern.test(e.message));

  test("a period that is not an integer in 32-bit signed range", () => {
    for (const period of [1.5, NaN, Infinity, "10", 10n, null, undefined, {}, [10]])
      refuses(() => v.compute([1, 2], period), TypeError, /^period/);
    for (const period of [2 ** 31, -(2 ** 31) - 1, 1e300])
      refuses(() => v.compute([1, 2], period), RangeError, /^period/);
    refuses(() => v.stream(0.5), TypeError, /^period/);
    refuses(() => v.stream(2 ** 31), RangeError, /^period/);
    assert.equal(v.compute([1, 2], -(2 ** 31))[1], NO_VALUE);
  });

  test("a series that is not an array of numbers or a typed array", () => {
    for (const series of ["1,2", 5, null, undefined, { length: 2, 0: 1, 1: 2 }, new ArrayBuffer(8),
      new DataView(new ArrayBuffer(8)), new Set([1])])
      refuses(() => v.compute(series, 2), TypeError, /^series/);
    refuses(() => v.compute([1, "2", 3], 2), TypeError, /^series\[1\]/);
    refuses(() => v.compute([1, , 3], 2), TypeError, /^series\[1\]/);
    refuses(() => v.compute([1, 2n], 2), TypeError, /^series\[1\]/);
    refuses(() => v.compute(BigInt64Array.of(1n), 1), TypeError, /^series/);
  });

  test("a length beyond 32-bit signed range", () => {
    const huge = new Proxy([], { get: (t, k) => (k === "length" ? 2 ** 31 : Reflect.get(t, k)) });
    // An array that claims 2^31 elements: the check of its elements comes first.
    refuses(() => v.compute(huge, 2), TypeError, /^series\[0\]/);
    const sparse = [];
    sparse.length = 2 ** 31 - 1;
    refuses(() => v.compute(sparse, 2), TypeError, /^series\[0\]/);
  });

  test("nanForMarker not a boolean, last not a non-negative integer, options not an object", () => {
    for (const nanForMarker of [1, "true", null])
      refuses(() => v.compute([1, 2], 2, { nanForMarker }), TypeError, /^nanForMarker/);
    for (const last of [1.5, "1", null, NaN, 1n])
      refuses(() => v.compute([1, 2], 2, { last }), TypeError, /^last/);
    refuses(() => v.compute([1, 2], 2, { last: -1 }), RangeError, /^last/);
    for (const options of [null, 1, "last"])
      refuses(() => v.compute([1, 2], 2, options), TypeError, /^options/);
  });

  test("a close that is not a number; an update before any bar", () => {
    const live = v.stream(3);
    refuses(() => live.update(1), RangeError, /push/);
    for (const close of ["1", null, undefined, 1n]) refuses(() => live.push(close), TypeError, /^close/);
    live.push(1);
    refuses(() => live.update("2"), TypeError, /^close/);
    assert.equal(live.push(2), NO_VALUE);
  });
});

describe("the module", () => {
  test("imports nothing and exports the function, its memory and where free memory begins", () => {
    for (const variable of ["VELTRANE_SIMD_MODULE", "VELTRANE_PORTABLE_MODULE"]) {
      const module = new WebAssembly.Module(readFileSync(env(variable)));
      assert.deepEqual(WebAssembly.Module.imports(module), []);
      assert.deepEqual(WebAssembly.Module.exports(module).map((e) => e.name).sort(),
        ["Veltrane", "__heap_base", "memory"]);
    }
  });

  test("load() instantiates once; NO_VALUE is 0x7F7FC99E", async () => {
    const [first, second] = await Promise.all([load(), load()]);
    assert.equal(first, second);
    assert.equal(first, await load());
    assert.equal(bitsOf(Float32Array.of(NO_VALUE))[0], NO_VALUE_BITS);
    assert.equal(first.NO_VALUE, NO_VALUE);
  });
});
