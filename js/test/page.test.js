// The page in headless Chromium, served as a user serves it: the bundled
// sample opens by itself, a new period redraws, and what is drawn, read out
// and downloaded are the library's values; bad files get a message naming
// the line. Screenshots, light and dark, are left in the build for a person
// to look at.
import assert from "node:assert/strict";
import { createHash } from "node:crypto";
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { bitsOf, env, hex, launch, load, serve } from "./helpers.js";

const NO_VALUE_BITS = 0x7f7fc99e;
const web = env("VELTRANE_WEB");
const shots = join(env("VELTRANE_BUILD"), "page-screenshots");
mkdirSync(shots, { recursive: true });

// The sample's DAX column and its day labels, read here independently of the
// page: each decimal to float32 by way of a double, which for decimals of so
// few digits lies on a midpoint between floats only if the decimal does, so
// rounding twice gives the float of one rounding.
const sample = readFileSync(join(web, "eu-stock-markets.csv"), "utf8").trim().split("\n").slice(1)
  .map((line) => line.split(","));
const days = sample.map((fields) => fields[0]);
const dax = Float32Array.from(sample, (fields) => Math.fround(Number(fields[1])));
const v = await load();

let server, browser, page;
const problems = [];
before(async () => {
  server = await serve(web);
  browser = await launch("chromium");
  page = await browser.newPage();
  await page.setViewport({ width: 1200, height: 760, deviceScaleFactor: 1 });
  page.on("pageerror", (error) => problems.push(error.message));
  page.on("console", (message) => message.type() === "error" && problems.push(message.text()));
  await page.goto(server.url);
});
after(async () => {
  await browser?.close();
  server?.close();
  assert.deepEqual(problems, [], "the page reported errors");
});

const ready = (period) => page.waitForFunction(
  (period) => document.body.dataset.state === "ready" && window.veltraneChart.data?.period === period,
  { timeout: 20000 }, period);

// What the page holds for its chart, the floats as bits.
const shown = () => page.evaluate(() => {
  const d = window.veltraneChart.data;
  const bits = (floats) => Array.from(new Uint32Array(floats.buffer, floats.byteOffset, floats.length));
  return { column: d.column, indexColumn: d.indexColumn, labels: d.labels, inputs: bits(d.inputs), values: bits(d.values) };
});

// The chart's pixels around (x(i), y(value)) in the value panel, for each
// row asked for: whether any is near the value's line colour.
const valueDrawnAt = (rows, values) => page.evaluate((rows, values) => {
  const s = window.veltraneChart, canvas = document.getElementById("chart");
  const context = canvas.getContext("2d");
  const colour = getComputedStyle(document.documentElement).getPropertyValue("--value").trim();
  const want = [1, 3, 5].map((at) => parseInt(colour.slice(at, at + 2), 16));
  const [top, bottom] = s.box.panels[1];
  return rows.map((i, n) => {
    const x = Math.round(s.x(i));
    // A gap: nothing of the value's colour anywhere in the row's column.
    const [y0, y1] = values[n] === null ? [top, bottom] : [Math.round(s.scales[1](values[n])) - 2, Math.round(s.scales[1](values[n])) + 2];
    const pixels = context.getImageData(x - 1, y0, 3, y1 - y0 + 1).data;
    for (let p = 0; p < pixels.length; p += 4)
      if (want.every((c, k) => Math.abs(pixels[p + k] - c) < 48)) return true;
    return false;
  });
}, rows, values);

describe("the page in Chromium", () => {
  test("opens the bundled sample: DAX against day, the library's values at period 10", async () => {
    await ready(10);
    const got = await shown();
    assert.equal(got.column, "DAX");
    assert.equal(got.indexColumn, "day");
    assert.deepEqual(got.labels, days);
    assert.deepEqual(hex(got.inputs), hex(bitsOf(dax)));
    assert.deepEqual(hex(got.values), hex(bitsOf(v.compute(dax, 10))));
    await page.screenshot({ path: join(shots, "sample-period-10.png"), fullPage: true });
  });

  test("a new period redraws: the line passes through the library's values, gaps in the warm-up", async () => {
    await page.evaluate(() => {
      const period = document.getElementById("period");
      period.value = "200";
      period.dispatchEvent(new Event("input"));
    });
    await ready(200);
    const expected = v.compute(dax, 200);
    assert.deepEqual(hex((await shown()).values), hex(bitsOf(expected)));
    const rows = [0, 100, 190, 199, 200, 500, 1000, 1500, dax.length - 1];
    const values = rows.map((i) => (bitsOf(expected)[i] === NO_VALUE_BITS ? null : expected[i]));
    assert.deepEqual(await valueDrawnAt(rows, values), rows.map((i) => i >= 199));
    await page.screenshot({ path: join(shots, "sample-period-200.png"), fullPage: true });
    await page.emulateMediaFeatures([{ name: "prefers-color-scheme", value: "dark" }]);
    await page.waitForFunction(() => matchMedia("(prefers-color-scheme: dark)").matches);
    await page.screenshot({ path: join(shots, "sample-period-200-dark.png"), fullPage: true });
    await page.emulateMediaFeatures([{ name: "prefers-color-scheme", value: "light" }]);
  });

  test("the pointer's readout shows the row's day, input and the library's value", async () => {
    const expected = v.compute(dax, 200);
    for (const i of [150, 1234]) {
      const { x, y } = await page.evaluate((i) => {
        const rect = document.getElementById("chart").getBoundingClientRect();
        return { x: rect.left + window.veltraneChart.x(i), y: rect.top + rect.height / 2 };
      }, i);
      await page.mouse.move(x, y);
      const text = await page.$eval("#readout", (element) => element.textContent);
      const match = /^day (\S+) · input (\S+) · value (.+)$/.exec(text);
      assert.ok(match, text);
      assert.equal(match[1], days[i]);
      assert.equal(Math.fround(Number(match[2])), dax[i]);
      if (bitsOf(expected)[i] === NO_VALUE_BITS) assert.equal(match[3], "no value");
      else assert.deepEqual(hex(bitsOf(Float32Array.of(Number(match[3])))), hex([bitsOf(expected)[i]]));
    }
    await page.screenshot({ path: join(shots, "sample-pointer.png"), fullPage: true });
  });

  test("the download holds day, input and value as the host writes them", async () => {
    const csv = await page.evaluate(async () => {
      const saved = new Promise((resolve) => {
        HTMLAnchorElement.prototype.click = function () {
          resolve(fetch(this.href).then((response) => response.text()).then((text) => ({ name: this.download, text })));
        };
      });
      document.getElementById("download").click();
      return saved;
    });
    assert.equal(csv.name, "eu-stock-markets-DAX-period-200.csv");
    const lines = csv.text.split("\n");
    assert.equal(lines.at(-1), "");
    assert.equal(lines[0], "day,input,value");
    const expected = bitsOf(v.compute(dax, 200));
    const rows = lines.slice(1, -1).map((line) => line.split(","));
    assert.equal(rows.length, dax.length);
    rows.forEach(([day, input, value], i) => {
      assert.equal(day, days[i]);
      assert.equal(Math.fround(Number(input)), dax[i], `row ${i}`);
      const bits = value === "" ? NO_VALUE_BITS : bitsOf(Float32Array.of(Number(value)))[0];
      assert.equal(bits, expected[i], `row ${i}: ${value}`);
    });
  });

  test("another column, the row number as the index, and a file dropped on the page", async () => {
    const smi = Float32Array.from(sample, (fields) => Math.fround(Number(fields[2])));
    await page.select("#column", "SMI");
    await page.waitForFunction(() => window.veltraneChart.data?.column === "SMI");
    await page.select("#index-column", "");
    await page.waitForFunction(() => window.veltraneChart.data?.indexColumn === "");
    let got = await shown();
    assert.equal(got.labels, null);
    assert.deepEqual(hex(got.values), hex(bitsOf(v.compute(smi, 200))));

    await page.evaluate(() => {
      const dropped = new DataTransfer();
      dropped.items.add(new File(["t,price\n0,1\n1,2\n2,4\n"], "dropped.csv", { type: "text/csv" }));
      document.body.dispatchEvent(new DragEvent("drop", { dataTransfer: dropped, bubbles: true, cancelable: true }));
    });
    await page.waitForFunction(() => window.veltraneChart.data?.column === "price");
    got = await shown();
    assert.deepEqual(got.labels, ["0", "1", "2"]);
    assert.deepEqual(hex(got.values), hex(bitsOf(v.compute([1, 2, 4], 200))));
    assert.match(await page.$eval("#status", (element) => element.textContent), /^3 rows of dropped\.csv$/);
  });

  test("a file of 10^6 rows: progress shown, the page responsive throughout, the library's values", async () => {
    const rows = 1000000;
    const closes = new Float32Array(rows);
    let text = "when,close\n";
    // A random walk in cents.
    for (let i = 0, price = 100000, seed = 1; i < rows; ++i) {
      seed = (Math.imul(seed, 1103515245) + 12345) >>> 0;
      price = Math.abs(price + ((seed >>> 16) % 201) - 100);
      closes[i] = Math.fround(price / 100);
      text += `${i},${price / 100}\n`;
    }
    const path = join(shots, "million.csv");
    writeFileSync(path, text);
    // Every status the page shows, and the frames drawn while it reads: a
    // page that parsed on its main thread would draw none until it is done.
    // Counted, not timed, so that a loaded machine cannot fail it.
    await page.evaluate(() => {
      window.seen = { statuses: [], framesWhileReading: 0 };
      const status = document.getElementById("status");
      new MutationObserver(() => window.seen.statuses.push(status.textContent))
        .observe(status, { childList: true, characterData: true, subtree: true });
      const frame = () => {
        if (/^Read /.test(status.textContent)) ++window.seen.framesWhileReading;
        requestAnimationFrame(frame);
      };
      requestAnimationFrame(frame);
    });
    await (await page.$("#file")).uploadFile(path);
    await page.waitForFunction((rows) => document.body.dataset.state === "ready" &&
      window.veltraneChart.data?.inputs.length === rows, { timeout: 60000 }, rows);
    const seen = await page.evaluate(() => window.seen);
    assert.ok(seen.statuses.some((status) => /^Read [0-9,]+ rows…$/.test(status)), seen.statuses.join(" | "));
    assert.ok(seen.framesWhileReading >= 2, `${seen.framesWhileReading} frames drawn while reading`);
    // Digests: a million values are slow to carry out of the page and compare one by one.
    const digests = await page.evaluate(async () => {
      const digest = async (floats) => Array.from(new Uint8Array(await crypto.subtle.digest("SHA-256", floats)),
        (byte) => byte.toString(16).padStart(2, "0")).join("");
      const d = window.veltraneChart.data;
      return { inputs: await digest(d.inputs), values: await digest(d.values) };
    });
    const digest = (floats) => createHash("sha256").update(new Uint8Array(floats.buffer)).digest("hex");
    assert.deepEqual(digests, { inputs: digest(closes), values: digest(v.compute(closes, 200)) });
    await page.screenshot({ path: join(shots, "million-rows.png"), fullPage: true });
  });

  const badFiles = [
    { name: "not-a-number.csv", text: "day,close\n1,10\n2,11\n3,eleven\n4,12\n", message: /^line 4, column "close": "eleven" is not a number$/ },
    { name: "ragged.csv", text: "day,close\n1,10\n2,11,12\n", message: /^line 3: 3 fields where the header has 2$/ },
    { name: "empty.csv", text: "", message: /^empty\.csv is empty/ },
  ];
  for (const bad of badFiles) {
    test(`a bad file (${bad.name}) gets its message and no chart`, async () => {
      const path = join(shots, bad.name);
      writeFileSync(path, bad.text);
      await page.evaluate(() => delete document.body.dataset.state);
      const input = await page.$("#file");
      await input.uploadFile(path);
      await page.waitForFunction(() => document.body.dataset.state === "error", { timeout: 20000 });
      const message = await page.$eval("#error", (element) => (element.hidden ? null : element.textContent));
      assert.match(message, bad.message);
      assert.equal(await page.evaluate(() => window.veltraneChart.data), null);
      assert.match(await page.$eval("#readout", (element) => element.textContent), /^Point at the chart/);
      if (bad === badFiles[0]) await page.screenshot({ path: join(shots, "bad-file.png"), fullPage: true });
    });
  }
});
