// Uses of every declared name as users write them; `tsc --noEmit --strict`
// must accept the file, and so every @ts-expect-error line must be an error.
import { load, NO_VALUE, type ComputeOptions, type Stream, type Veltrane } from "../index.js";

const v: Veltrane = await load();
const closes: number[] = [1, 2, 3];
const values: Float32Array = v.compute(closes, 10);
const tail: Float32Array = v.compute(new Float64Array(closes), 10, { nanForMarker: true, last: 2 });
const options: ComputeOptions = { last: 1 };
v.compute(Float32Array.from(closes), 2, options);
const marker: number = v.NO_VALUE + NO_VALUE;
const live: Stream = v.stream(10);
const pushed: number = live.push(1);
const updated: number = live.update(2);
await load(new URL("./veltrane.wasm", import.meta.url));
await load(new Uint8Array(8));

// @ts-expect-error a period is a number
v.compute(closes, "10");
// @ts-expect-error a series holds numbers
v.compute(["1"], 10);
// @ts-expect-error nanForMarker is a boolean
v.compute(closes, 10, { nanForMarker: 1 });
// @ts-expect-error no such option
v.compute(closes, 10, { lastN: 2 });
// @ts-expect-error BigInts are not numbers
v.compute(new BigInt64Array(2), 10);
// @ts-expect-error NO_VALUE is read only
v.NO_VALUE = 0;
// @ts-expect-error a close is a number
live.push("1");

export { values, tail, marker, pushed, updated };
