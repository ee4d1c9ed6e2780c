#!/usr/bin/env python3
"""Formats a benchmark run as the README's Speed tables (markdown).

    build/bench/bench/veltrane_bench --benchmark_format=json > run.json
    bench/tables.py run.json

Reads the JSON of Google Benchmark or of the Windows host (wine_host.cpp),
takes the least time of each case over repetitions (the least disturbed),
and prints one table of speed-ups over the plain definition per data kind,
the small calls, and the memory floor.
"""
import json
import sys
from collections import defaultdict

DATA = {"prices": "Price-like data (closes in cents around 1000)",
        "wide_exponents": "Wide-range data (any finite float)"}
SMALL_SIZES = (16, 64)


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


def main(path):
    with open(path, encoding="utf-8") as file:
        run = json.load(file)
    best = defaultdict(lambda: float("inf"))  # ns per output by name
    for case in run["benchmarks"]:
        if case.get("run_type", "iteration") == "iteration" and "ns_per_output" in case:
            best[case["name"]] = min(best[case["name"]], float(case["ns_per_output"]))
    cases = {tuple(name.split("/")) for name in best}

    def speedup(data, size, period):
        plain = best.get(f"plain/{data}/{size}/{period}")
        fast = best.get(f"veltrane/{data}/{size}/{period}")
        return None if plain is None or fast is None else plain / fast

    def cell(value):
        return "–" if value is None else f"{number(value)}×"

    sweep = lambda data: sorted({int(c[2]) for c in cases
                                 if c[0] == "veltrane" and c[1] == data
                                 and int(c[2]) not in SMALL_SIZES})
    for data, title in DATA.items():
        sizes = sweep(data)
        if not sizes:
            continue
        periods = sorted({int(c[3]) for c in cases if c[0] == "veltrane" and c[1] == data
                          and int(c[2]) in sizes})
        last = sizes[-1]
        print(f"**{title}**: speed-up of `Veltrane` over the plain definition; "
              f"ns per output at {size_label(last)}\n")
        print("| period | " + " | ".join(size_label(s) for s in sizes) +
              f" | ns at {size_label(last)} (plain) |")
        print("|---:|" + "---:|" * (len(sizes) + 1))
        for period in periods:
            fast = best.get(f"veltrane/{data}/{last}/{period}")
            plain = best.get(f"plain/{data}/{last}/{period}")
            print(f"| {period} | " + " | ".join(cell(speedup(data, s, period)) for s in sizes) +
                  f" | {number(fast)} ({number(plain)}) |")
        print()

    small = [(size, data) for size in SMALL_SIZES for data in DATA
             if f"veltrane/{data}/{size}/1" in best]
    if small:
        periods = sorted({int(c[3]) for c in cases if c[0] == "veltrane"
                          and int(c[2]) in SMALL_SIZES})
        print("**Small calls**: speed-up over the plain definition\n")
        print("| size | " + " | ".join(str(p) for p in periods) + " |")
        print("|---:|" + "---:|" * len(periods))
        for size, data in small:
            kind = "price" if data == "prices" else "wide"
            print(f"| {size} ({kind}) | " +
                  " | ".join(cell(speedup(data, size, p)) for p in periods) + " |")
        print()

    floor = sorted((int(c[1]), best["/".join(c)]) for c in cases if c[0] == "read_write")
    if floor:
        print("Memory floor (read and write every element once), ns per element: " +
              ", ".join(f"{number(ns)} at {size_label(size)}" for size, ns in floor))


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit("usage: tables.py RUN.json")
    main(sys.argv[1])
