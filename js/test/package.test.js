// The package as users get it: the packed tarball installed offline into an
// empty folder, then imported by name from Node and from a page in headless
// Chromium and Firefox, which must give the named cases' bits.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { env, hex, launch, namedCases, serve } from "./helpers.js";

const folder = mkdtempSync(join(tmpdir(), "veltrane-package-"));
after(() => rmSync(folder, { recursive: true, force: true }));

before(() => {
  writeFileSync(join(folder, "package.json"), JSON.stringify({ name: "user", private: true, type: "module" }));
  execFileSync("npm", ["install", "--offline", "--ignore-scripts", "--no-audit", "--no-fund",
    "--cache", join(folder, ".npm"), env("VELTRANE_PACKAGE")], { cwd: folder, stdio: "pipe" });
});

// The README's snippet, run as it stands.
function readmeSnippet() {
  const readme = readFileSync(new URL("../../README.md", import.meta.url), "utf8");
  const section = readme.slice(readme.indexOf("## In the browser and in Node"));
  const match = /```js\n([\s\S]*?)```/.exec(section);
  assert.ok(match, "the README's section has a js snippet");
  return match[1];
}

test("the README's snippet runs in Node against the installed package", () => {
  writeFileSync(join(folder, "snippet.mjs"), readmeSnippet());
  const out = execFileSync(process.execPath, ["snippet.mjs"], { cwd: folder, encoding: "utf8" });
  // Each line the snippet logs ends in a comment giving what it shows.
  const shown = readmeSnippet().split("\n").filter((line) => line.startsWith("console.log"))
    .map((line) => line.slice(line.indexOf("// ") + 3).trim());
  assert.deepEqual(out.trim().split("\n"), shown);
});

// What a page computes with the package: the bits of every named case.
async function casesInPage(page, url, cases) {
  await page.goto(url);
  return page.evaluate(async (cases) => {
    const { load } = await import("veltrane");
    const v = await load();
    const bits = (floats) => Array.from(new Uint32Array(floats.buffer));
    return cases.map((c) => bits(v.compute(new Float32Array(Uint32Array.from(c.input).buffer), c.period)));
  }, cases);
}

describe("in a page, the package imported by name through an import map", () => {
  const cases = namedCases();
  let server;
  before(async () => {
    writeFileSync(join(folder, "index.html"), `<!doctype html><meta charset="utf-8"><title>user</title>
<script type="importmap">{"imports": {"veltrane": "./node_modules/veltrane/index.js"}}</script>`);
    server = await serve(folder);
  });
  after(() => server.close());

  for (const browser of ["chromium", "firefox"]) {
    test(`${browser} gives the named cases' bits`, async () => {
      const instance = await launch(browser);
      try {
        const got = await casesInPage(await instance.newPage(), server.url, cases);
        cases.forEach((c, n) => assert.deepEqual(hex(got[n]), hex(c.expected), `${browser}: ${c.name}`));
      } finally {
        await instance.close();
      }
    });
  }
});
