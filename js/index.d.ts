/** The no-value marker, 3.4e38 as a float32 (bit pattern 0x7F7FC99E). */
export declare const NO_VALUE: number;

/** A series: numbers, converted once to float32 as C converts a double to float. */
export type Series =
  | Float32Array
  | Float64Array
  | Int8Array
  | Uint8Array
  | Uint8ClampedArray
  | Int16Array
  | Uint16Array
  | Int32Array
  | Uint32Array
  | readonly number[];

export interface ComputeOptions {
  /** NaN in place of the marker (warm-up, zero or NaN window sums). Default false. */
  nanForMarker?: boolean;
  /** Only the last `last` values, computed from the tail alone, the same bits. */
  last?: number;
}

/** A live bar: keeps the newest period - 1 closes. */
export interface Stream {
  /** A new bar closes at `close`: its value (NO_VALUE while warming up). */
  push(close: number): number;
  /** The newest, unfinished bar now closes at `close`: its value. Throws before the first push. */
  update(close: number): number;
}

export interface Veltrane {
  /** The no-value marker, as the module-level NO_VALUE. */
  readonly NO_VALUE: number;
  /**
   * The negated position-weighted centroid of each trailing window of
   * `period` elements (an integer in 32-bit signed range): a new Float32Array.
   * Throws TypeError or RangeError naming the argument, computing nothing.
   */
  compute(series: Series, period: number, options?: ComputeOptions): Float32Array;
  /** A live bar of `period` elements. */
  stream(period: number): Stream;
}

/**
 * Instantiates the module beside this file once; later calls reuse it.
 * Another build of the module (a URL, its bytes or a compiled module) is
 * instantiated anew on each call.
 */
export declare function load(
  source?: URL | string | BufferSource | WebAssembly.Module,
): Promise<Veltrane>;
