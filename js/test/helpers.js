// What the tests share: where the build put things, the named cases, the
// two builds of the module, and the browsers of the machine.
import { accessSync, constants, readFileSync } from "node:fs";
import { createRequire } from "node:module";
import { pathToFileURL } from "node:url";

export const env = (name) => {
  const value = process.env[name];
  if (!value) throw new Error(`${name} is not set: run the tests through ctest`);
  return value;
};

// The package as the build laid it out, the module beside its loader.
export const { load, NO_VALUE } = await import(
  pathToFileURL(`${env("VELTRANE_PACKAGE_DIR")}/index.js`).href
);

// Both builds of the module, loaded from the build: the one with SIMD128
// (the package's) and the one without.
export async function modules() {
  return [
    { name: "simd128", v: await load(readFileSync(env("VELTRANE_SIMD_MODULE"))) },
    { name: "portable", v: await load(readFileSync(env("VELTRANE_PORTABLE_MODULE"))) },
  ];
}

export const bitsOf = (floats) => new Uint32Array(floats.buffer, floats.byteOffset, floats.length);
export const floatsOf = (bits) => new Float32Array(Uint32Array.from(bits).buffer);
export const hex = (bits) => Array.from(bits, (b) => b.toString(16).toUpperCase().padStart(8, "0"));

// tests/cases.txt: `name period | input bits | expected bits`, `#` comments.
export function namedCases() {
  const cases = [];
  for (const line of readFileSync(env("VELTRANE_CASES"), "utf8").split("\n")) {
    if (line.trim() === "" || line.startsWith("#")) continue;
    const [head, input, expected] = line.split("|").map((part) => part.trim());
    const [name, period] = head.split(/\s+/);
    const words = (text) => (text === "" ? [] : text.split(/\s+/).map((word) => parseInt(word, 16)));
    cases.push({ name, period: Number(period), input: words(input), expected: words(expected) });
  }
  if (cases.length === 0) throw new Error("no named cases read");
  return cases;
}

// Debian's browsers, driven by puppeteer-core (installed by the wasm.test_tools
// test); the sandbox is left on unless running as root, where Chromium needs it off.
export async function launch(browser) {
  const require = createRequire(env("VELTRANE_TOOLS") + "/");
  const puppeteer = require("puppeteer-core");
  const root = process.getuid?.() === 0;
  if (browser === "chromium") {
    return puppeteer.launch({
      browser: "chrome",
      executablePath: findOnPath("chromium"),
      headless: true,
      args: [
        "--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
        "--disable-component-update", "--disable-sync", ...(root ? ["--no-sandbox"] : []),
      ],
    });
  }
  return puppeteer.launch({ browser: "firefox", executablePath: findOnPath("firefox-esr"), headless: true });
}

function findOnPath(program) {
  for (const dir of (process.env.PATH ?? "").split(":")) {
    const path = `${dir}/${program}`;
    try {
      accessSync(path, constants.X_OK);
      return path;
    } catch {}
  }
  throw new Error(`${program} is not on PATH: scripts/install-deps installs it`);
}

// A static server of `dir` on the loopback interface, as a user would serve
// the page or a folder with the package installed.
export async function serve(dir) {
  const { createServer } = await import("node:http");
  const { readFile } = await import("node:fs/promises");
  const { extname, join, normalize } = await import("node:path");
  const types = {
    ".html": "text/html", ".js": "text/javascript", ".mjs": "text/javascript", ".css": "text/css",
    ".wasm": "application/wasm", ".csv": "text/csv", ".json": "application/json", ".svg": "image/svg+xml",
  };
  const server = createServer(async (request, response) => {
    const asked = normalize(decodeURIComponent(new URL(request.url, "http://x").pathname));
    const path = asked.endsWith("/") ? `${asked}index.html` : asked;
    try {
      const body = await readFile(join(dir, path));
      response.writeHead(200, { "content-type": types[extname(path)] ?? "application/octet-stream" });
      response.end(body);
    } catch {
      response.writeHead(404).end();
    }
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  return { url: `http://127.0.0.1:${server.address().port}/`, close: () => server.close() };
}
