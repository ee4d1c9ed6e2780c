// Veltrane in WebAssembly: the library's own code, compiled to a module with
// no imports, and the arrays placed in its memory from here.

const NO_VALUE_BITS = 0x7f7fc99e;
const NAN_BITS = 0x7fc00000;
const INT32_MIN = -(2 ** 31);
const INT32_MAX = 2 ** 31 - 1;
const PAGE = 65536;

/** The no-value marker, 3.4e38 as a float32 (bit pattern 0x7F7FC99E). */
export const NO_VALUE = new Float32Array(new Uint32Array([NO_VALUE_BITS]).buffer)[0];

let loaded; // the promise of the module beside this file, once asked for

async function moduleBytes(url) {
  if (url.protocol === "file:") {
    const { readFile } = await import("node:fs/promises");
    return readFile(url);
  }
  const response = await fetch(url);
  if (!response.ok) throw new Error(`veltrane: ${url} answered ${response.status}`);
  return response.arrayBuffer();
}

/**
 * Instantiates the module once; later calls get the same one. `source`
 * (a URL, bytes or a WebAssembly.Module) instantiates another module of
 * the library instead, anew each time.
 */
export function load(source) {
  if (source === undefined) {
    loaded ??= instantiate(new URL("./veltrane.wasm", import.meta.url));
    return loaded;
  }
  return instantiate(source);
}

async function instantiate(source) {
  let module;
  if (source instanceof WebAssembly.Module) module = source;
  else if (source instanceof URL || typeof source === "string")
    module = await WebAssembly.compile(await moduleBytes(new URL(source, import.meta.url)));
  else module = await WebAssembly.compile(source);
  const { exports } = await WebAssembly.instantiate(module, {});
  return new Veltrane(exports);
}

function checkPeriod(period) {
  if (typeof period !== "number" || !Number.isInteger(period))
    throw new TypeError(`period must be an integer, not ${describe(period)}`);
  if (period < INT32_MIN || period > INT32_MAX)
    throw new RangeError(`period must lie in 32-bit signed range, not ${period}`);
}

function describe(value) {
  if (typeof value === "number") return String(value);
  if (typeof value === "string") return `the string ${JSON.stringify(value.slice(0, 40))}`;
  if (value === null) return "null";
  if (Array.isArray(value)) return "an array";
  return typeof value === "object" ? `an object (${value.constructor?.name ?? "null prototype"})` : typeof value;
}

const isTypedArray = (value) =>
  ArrayBuffer.isView(value) && !(value instanceof DataView);

function checkSeries(series) {
  if (isTypedArray(series)) {
    if (series instanceof BigInt64Array || series instanceof BigUint64Array)
      throw new TypeError("series must hold numbers, not BigInts");
  } else if (Array.isArray(series)) {
    for (let i = 0; i < series.length; ++i)
      if (typeof series[i] !== "number")
        throw new TypeError(`series[${i}] must be a number, not ${describe(series[i])}`);
  } else {
    throw new TypeError(`series must be an array of numbers or a typed array, not ${describe(series)}`);
  }
  if (series.length > INT32_MAX)
    throw new RangeError(`series must have at most ${INT32_MAX} elements, not ${series.length}`);
}

function checkOptions(options) {
  if (options === undefined) return { nanForMarker: false, last: undefined };
  if (typeof options !== "object" || options === null)
    throw new TypeError(`options must be an object, not ${describe(options)}`);
  const { nanForMarker = false, last } = options;
  if (typeof nanForMarker !== "boolean")
    throw new TypeError(`nanForMarker must be a boolean, not ${describe(nanForMarker)}`);
  if (last !== undefined) {
    if (typeof last !== "number" || !Number.isInteger(last))
      throw new TypeError(`last must be a non-negative integer, not ${describe(last)}`);
    if (last < 0) throw new RangeError(`last must be a non-negative integer, not ${last}`);
  }
  return { nanForMarker, last };
}

class Veltrane {
  #exports;
  #base; // the first byte no part of the module uses, 16-byte aligned
  // The module's memory as floats, made anew only when it grows: making a
  // view costs more than a short call's work.
  #floats;

  constructor(exports) {
    this.#exports = exports;
    this.#base = (exports.__heap_base.value + 15) & ~15;
    this.#floats = new Float32Array(exports.memory.buffer);
    this.NO_VALUE = NO_VALUE;
    Object.freeze(this);
  }

  // Runs the library on `count` elements of `series` from `start`; returns
  // where its outputs begin in #floats, valid until the next call.
  #run(series, start, count, period) {
    const bytes = 4 * count;
    const input = this.#base, output = input + ((bytes + 15) & ~15);
    const needed = output + bytes;
    // Only this object grows the memory, so #floats always spans all of it.
    if (needed > this.#floats.byteLength) {
      const memory = this.#exports.memory;
      try {
        memory.grow(Math.ceil((needed - this.#floats.byteLength) / PAGE));
      } catch {
        throw new RangeError(`series of ${count} elements do not fit in WebAssembly's memory`);
      }
      this.#floats = new Float32Array(memory.buffer);
    }
    // Copying a Float32Array copies its bytes; other numbers are rounded to
    // float32 on the way, to nearest, as C converts a double.
    this.#floats.set(
      start === 0 && count === series.length
        ? series
        : ArrayBuffer.isView(series)
          ? series.subarray(start, start + count)
          : series.slice(start, start + count),
      input / 4);
    this.#exports.Veltrane(input, period, count, output);
    return output / 4;
  }

  /**
   * The series' values for windows of `period` elements: a new
   * Float32Array of the series' length (or of the last `last` elements).
   */
  compute(series, period, options) {
    checkSeries(series);
    checkPeriod(period);
    const { nanForMarker, last } = checkOptions(options);
    const size = series.length;
    const wanted = last === undefined || last > size ? size : last;
    if (wanted === 0) return new Float32Array(0);
    // An output depends on its own window alone, so the last `wanted`
    // values are those of one call on the last wanted + period - 1 elements.
    const start = period < 1 ? size - wanted : Math.max(0, size - wanted - period + 1);
    const end = this.#run(series, start, size - start, period) + size - start;
    const values = this.#floats.slice(end - wanted, end);
    if (nanForMarker) {
      const bits = new Uint32Array(values.buffer);
      for (let i = 0; i < bits.length; ++i) if (bits[i] === NO_VALUE_BITS) bits[i] = NAN_BITS;
    }
    return values;
  }

  /** A live bar of `period`: keeps the newest period - 1 closes. */
  stream(period) {
    checkPeriod(period);
    return new Stream(period, (closes, count) =>
      count < period ? NO_VALUE : this.#floats[this.#run(closes, count - period, period, period) + period - 1]);
  }
}

function checkClose(close) {
  if (typeof close !== "number") throw new TypeError(`close must be a number, not ${describe(close)}`);
}

class Stream {
  #period;
  #value; // (closes, count) -> the value of the newest of `count` closes
  #closes = new Float32Array(0); // the newest `#count` closes, oldest first
  #count = 0;

  constructor(period, value) {
    this.#period = period;
    this.#value = value;
    Object.freeze(this);
  }

  /** A new bar closes at `close`: its value (NO_VALUE while warming up). */
  push(close) {
    checkClose(close);
    const window = Math.max(this.#period, 1); // closes in the new bar's window
    if (this.#count === window) {
      this.#closes.copyWithin(0, 1, this.#count); // the oldest leaves
      --this.#count;
    } else if (this.#count === this.#closes.length) {
      // Grown as closes come: a long period costs memory only once pushed.
      const grown = new Float32Array(Math.min(window, 2 * this.#count + 16));
      grown.set(this.#closes);
      this.#closes = grown;
    }
    this.#closes[this.#count++] = close;
    return this.#current();
  }

  /** The newest, unfinished bar now closes at `close`: its value. */
  update(close) {
    checkClose(close);
    if (this.#count === 0) throw new RangeError("update needs a bar: push one first");
    this.#closes[this.#count - 1] = close;
    return this.#current();
  }

  #current() {
    if (this.#period < 1) return NO_VALUE;
    return this.#value(this.#closes.subarray(0, this.#count), this.#count);
  }
}
