"""Checks a chart the command-line host drew against the CSV it wrote:
   check_chart.py CHART.svg OUTPUT.csv TITLE

The chart must be well-formed XML with the given title, and each panel's line
must run exactly over the stretches of drawable elements (not NaN, infinite or
the no-value marker), within the width of one pixel column where the series
has more elements than the chart has columns.
"""
import csv
import math
import re
import struct
import sys
import xml.etree.ElementTree as ET

SVG = "{http://www.w3.org/2000/svg}"
MARKER_BITS = 0x7F7FC99E


def drawable(text):
    if text == "":  # the CSV's form of the marker in the value column
        return False
    value = float(text)
    return math.isfinite(value) and struct.unpack("<I", struct.pack("<f", value))[0] != MARKER_BITS


def stretches(flags):
    """The (first, last) index of every run of True."""
    runs, start = [], None
    for index, flag in enumerate(flags + [False]):
        if flag and start is None:
            start = index
        elif not flag and start is not None:
            runs.append((start, index - 1))
            start = None
    return runs


def drawn_stretches(path):
    """The (first x, last x) of every subpath, and the pixels an element takes."""
    per_element = float(re.fullmatch(r"matrix\((\S+) 0 0 1 \S+ 0\)", path.get("transform"))[1])
    lines = []
    for subpath in path.get("d").split("M")[1:]:  # empty without lines
        numbers = [float(n) for n in subpath.replace("h0", "").split()]
        xs = numbers[0::2]
        lines.append((min(xs), max(xs)))
    return lines, per_element


def fail(message):
    sys.exit(f"check_chart: {message}")


def main(chart, output, title):
    try:
        root = ET.parse(chart).getroot()
    except ET.ParseError as error:
        fail(f"{chart} is not well-formed XML: {error}")
    if root.tag != SVG + "svg":
        fail(f"the root element is {root.tag}, not svg")
    if root.findtext(SVG + "title") != title:
        fail(f"the title is {root.findtext(SVG + 'title')!r}, not {title!r}")

    with open(output, newline="") as file:
        rows = list(csv.DictReader(file))
    for panel, column in (("upper", "input"), ("lower", "value")):
        expected = stretches([drawable(row[column]) for row in rows])
        drawn = []
        for kind in ("line", "dots"):  # lone values are dots
            path = root.find(f".//{SVG}path[@id='{panel}-{kind}']")
            if path is None:
                fail(f"no path {panel}-{kind}")
            lines, per_element = drawn_stretches(path)
            drawn += lines
        # Thinned, an element's x is the middle of its column.
        slack = math.ceil(1 / per_element) - 1 if per_element < 1 else 0
        near = all(abs(a - x) <= slack and abs(b - y) <= slack
                   for (a, b), (x, y) in zip(expected, sorted(drawn)))
        if len(drawn) != len(expected) or not near:
            fail(f"{panel}: stretches drawn {sorted(drawn)}, expected {expected} (within {slack})")


if __name__ == "__main__":
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    main(*sys.argv[1:])
