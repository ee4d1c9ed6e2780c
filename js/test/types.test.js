// The package's .d.ts, as TypeScript users get it: `tsc --noEmit --strict`
// accepts it and a file using every declared name (types.mts), whose wrong
// uses it must reject.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { fileURLToPath } from "node:url";
import { test } from "node:test";
import { env } from "./helpers.js";

test("tsc --noEmit --strict accepts index.d.ts and its uses", () => {
  const tsc = `${env("VELTRANE_TOOLS")}/typescript/bin/tsc`;
  const run = spawnSync(process.execPath, [
    tsc, "--noEmit", "--strict", "--target", "es2022", "--module", "nodenext",
    "--moduleResolution", "nodenext", "--lib", "es2022,dom",
    `${env("VELTRANE_PACKAGE_DIR")}/index.d.ts`, fileURLToPath(new URL("./types.mts", import.meta.url)),
  ], { encoding: "utf8" });
  assert.equal(run.status, 0, run.stdout + run.stderr);
});
