"""The named cases that every suite reads (tests/cases.txt), and the
marker's bit pattern as the public header defines it."""
import re
from pathlib import Path
from typing import NamedTuple

ROOT = Path(__file__).resolve().parents[2]
TABLE = ROOT / "tests" / "cases.txt"
HEADER = ROOT / "include" / "veltrane.h.in"  # the header, before the build writes its version in


class Case(NamedTuple):
    name: str
    period: int
    input: list  # bit patterns of the floats
    expected: list  # bit patterns


def read_cases():
    """One case a line, `name period | input | expected`, floats as bit patterns."""
    cases = []
    for number, line in enumerate(TABLE.read_text().splitlines(), 1):
        if not line.strip() or line.startswith("#"):
            continue
        head, inputs, expected = line.split("|")
        name, period = head.split()
        case = Case(name, int(period), [int(word, 16) for word in inputs.split()],
                    [int(word, 16) for word in expected.split()])
        if not case.input or len(case.input) != len(case.expected):
            raise ValueError(f"{TABLE}:{number}: input and expected differ in length")
        cases.append(case)
    return cases


def header_marker_bits():
    define = re.search(r"#define VELTRANE_NO_VALUE_BITS (0x[0-9A-Fa-f]+)u", HEADER.read_text())
    if not define:
        raise ValueError(f"{HEADER}: no VELTRANE_NO_VALUE_BITS")
    return int(define.group(1), 16)
