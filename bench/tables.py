#!/usr/bin/env python3
"""Formats a benchmark run as the README's Speed tables (markdown).

    build/bench/bench/veltrane_bench --benchmark_format=json > run.json
    bench/tables.py run.json

Reads the JSON of Google Benchmark or of the Windows host (wine_host.cpp):
each case's time of one call, the least over repetitions (the least
disturbed), divided by its size. Prints one table of speed-ups over the
plain definition per data kind, the small calls, and the memory floor; the
speed-ups are computed here alone. Cases a table needs that the run lacks (a
filtered run) are named on standard error, their cells shown as "–".
"""
import json
import sys
from collections import defaultdict

DATA = {"prices": "Price-like data (closes in cents around 1000)",
        "wide_exponents": "Wide-range data (any finite float)"}
SMALL_SIZES = (16, 64)
NS_PER_UNIT = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}


class BadRun(Exception):
    """A file that holds no benchmark run."""


def size_label(size):
    exponent = len(str(size)) - 1
    leading = size // 10**exponent
    if leading * 10**exponent != size:
        return str(size)
    return f"10^{exponent}" if leading == 1 else f"{leading}·10^{exponent}"


def number(value):
    if value is None:  # a case the run left out
        return "–"
    return f"{value:.0f}" if value >= 999.5 else f"{value:.3g}"  # never 1e+03


def read_run(path):
    """The least ns per output of each case, by its name's parts:
    (kind, data, size, period), or ("read_write", size)."""
    try:
        with open(path, encoding="utf-8") as file:
            text = file.read()
    except OSError as error:
        raise BadRun(error.strerror) from None
    except UnicodeDecodeError:
        raise BadRun("not text: not the JSON of a benchmark run") from None
    if not text.strip():
        raise BadRun("empty: the benchmark wrote nothing (did it fail?)")
    try:
        run = json.loads(text)
    except json.JSONDecodeError as error:
        raise BadRun(f"not the JSON of a benchmark run ({error})") from None
    cases = run.get("benchmarks") if isinstance(run, dict) else None
    if not isinstance(cases, list):
        raise BadRun('no "benchmarks" list: not the JSON of a benchmark run')
    best = defaultdict(lambda: float("inf"))
    for case in cases:
        if not isinstance(case, dict) or case.get("run_type", "iteration") != "iteration":
            continue  # the aggregates of repetitions (mean, median, ...)
        try:
            name = case["name"].split("/")
            if name[0] == "read_write":
                size = int(name[1])
                key = ("read_write", size)
            else:
                size = int(name[2])
                key = (name[0], name[1], size, int(name[3]))
            ns = float(case["real_time"]) * NS_PER_UNIT[case.get("time_unit", "ns")]
        except (KeyError, IndexError, ValueError, TypeError, AttributeError):
            raise BadRun("a case whose name, time or unit it cannot read: " +
                         json.dumps(case)[:100]) from None
        best[key] = min(best[key], ns / size)
    if not best:
        raise BadRun("no cases in the run")
    return best


def tables(best):
    """The tables as markdown lines, and the names of the cases they miss."""
    lines, missing = [], []
    cases = [key for key in best if key[0] != "read_write"]

    def ns(kind, data, size, period):
        key = (kind, data, size, period)
        if key not in best:
            missing.append(f"{kind}/{data}/{size}/{period}")
            return None
        return best[key]

    def speedup(data, size, period):
        plain, fast = ns("plain", data, size, period), ns("veltrane", data, size, period)
        return None if plain is None or fast is None else plain / fast

    def cell(value):
        return "–" if value is None else f"{number(value)}×"

    for data, title in DATA.items():
        sizes = sorted({c[2] for c in cases if c[1] == data and c[2] not in SMALL_SIZES})
        if not sizes:
            continue
        periods = sorted({c[3] for c in cases if c[1] == data and c[2] in sizes})
        last = sizes[-1]
        lines += [f"**{title}**: speed-up of `Veltrane` over the plain definition; "
                  f"ns per output at {size_label(last)}", "",
                  "| period | " + " | ".join(size_label(s) for s in sizes) +
                  f" | ns at {size_label(last)} (plain) |",
                  "|---:|" + "---:|" * (len(sizes) + 1)]
        for period in periods:
            # The sweep leaves out a period that is not below the size.
            row = [cell(speedup(data, s, period) if period < s else None) for s in sizes]
            fast, plain = (ns(kind, data, last, period) if period < last else None
                           for kind in ("veltrane", "plain"))
            lines.append(f"| {period} | " + " | ".join(row) +
                         f" | {number(fast)} ({number(plain)}) |")
        lines.append("")

    small = [(size, data) for size in SMALL_SIZES for data in DATA
             if any(c[1] == data and c[2] == size for c in cases)]
    if small:
        periods = sorted({c[3] for c in cases if c[2] in SMALL_SIZES})
        lines += ["**Small calls**: speed-up over the plain definition", "",
                  "| size | " + " | ".join(str(p) for p in periods) + " |",
                  "|---:|" + "---:|" * len(periods)]
        for size, data in small:
            kind = "price" if data == "prices" else "wide"
            lines.append(f"| {size} ({kind}) | " +
                         " | ".join(cell(speedup(data, size, p)) for p in periods) + " |")
        lines.append("")

    floor = sorted((key[1], value) for key, value in best.items() if key[0] == "read_write")
    if floor:
        lines.append("Memory floor (read and write every element once), ns per element: " +
                     ", ".join(f"{number(ns)} at {size_label(size)}" for size, ns in floor))
    return lines, missing


def printable(text):
    """`text` with control characters escaped, for a message."""
    return "".join(c if c.isprintable() else ascii(c)[1:-1] for c in text)


def main(arguments):
    if len(arguments) != 1:
        sys.exit("usage: tables.py RUN.json")
    path = arguments[0]
    try:
        best = read_run(path)
    except BadRun as error:
        sys.exit(f"tables.py: {printable(path)}: {error}")
    lines, missing = tables(best)
    print("\n".join(lines))
    if missing:
        missing = sorted(set(missing))
        print(f"tables.py: {printable(path)} lacks {len(missing)} of the cases the tables need, shown as "
              f"'–': {', '.join(missing)}", file=sys.stderr)


if __name__ == "__main__":
    main(sys.argv[1:])
