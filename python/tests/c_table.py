"""The named cases of the C++ suite, read from tests/cases.cpp itself so
that one table serves both suites.

The reader takes only what the table uses: the Case struct as it is, integer
and floating literals, the file's own constants, float_of(), unary minus and
a few standard-library constants, each given the value C++ gives it. Anything
else stops it with an error naming what it met, so that a change to the table
reaches this suite or fails here, and never passes unread.
"""
import re
from fractions import Fraction
from pathlib import Path
from typing import NamedTuple

import numpy as np

ROOT = Path(__file__).resolve().parents[2]
TABLE = ROOT / "tests" / "cases.cpp"
CASE_HEADER = ROOT / "tests" / "cases.h"  # declares the table's struct Case
BITS = ROOT / "tests" / "bits.h"
HEADER = ROOT / "include" / "veltrane.h"


class Case(NamedTuple):
    name: str
    period: int
    input: list  # bit patterns of the floats
    expected: list  # bit patterns


class Float(NamedTuple):
    """A float constant, kept as its bit pattern so that NaN payloads and
    signs survive."""
    bits: int


class TableError(Exception):
    pass


def float_from(value):
    """The float nearest a double, as C++ converts one."""
    return Float(int(np.array(value, dtype=np.float32).view(np.uint32)))


def as_float(value, context):
    if isinstance(value, Float):
        return value
    converted = float_from(float(value))
    if Fraction(float(np.array(converted.bits, dtype=np.uint32).view(np.float32))) != value:
        raise TableError(f"{context}: the integer {value} is not exactly a float")
    return converted


def as_integer(value, low, high, context):
    if isinstance(value, Float) or not low <= value <= high:
        raise TableError(f"{context}: {value} is not an integer from {low} to {high}")
    return value


UINT32 = (0, 2**32 - 1)
INT32 = (-(2**31), 2**31 - 1)

TOKEN = re.compile(r"""
    (?P<string>"(?:[^"\\]|\\.)*")
  | (?P<hexfloat>0[xX](?P<whole>[0-9a-fA-F]*)\.?(?P<fraction>[0-9a-fA-F]*)[pP](?P<exponent>[+-]?\d+)(?P<hexsuffix>[fF]?))
  | (?P<hexint>0[xX][0-9a-fA-F]+)[uU]?
  | (?P<decimal>(?:\d+\.\d*|\.\d+|\d+)(?:[eE][+-]?\d+)?)(?P<suffix>[fF]?)
  | (?P<name>[A-Za-z_]\w*(?:(?:<[\w:]+>)?::\w+)*)
  | (?P<punct>[{}(),-])
  | (?P<space>\s+)
  | (?P<other>.)
""", re.VERBOSE | re.DOTALL)

STANDARD = {
    "std::numeric_limits<float>::infinity": Float(0x7F800000),
    "std::numeric_limits<float>::quiet_NaN": Float(0x7FC00000),
    "std::numeric_limits<std::int32_t>::min": INT32[0],
    "std::numeric_limits<std::int32_t>::max": INT32[1],
}


KINDS = ("string", "hexfloat", "hexint", "decimal", "name", "punct", "space", "other")


def tokens(text):
    """(kind, match) of each token; lazily, as the code after the table is
    no business of the reader's."""
    for match in TOKEN.finditer(text):
        kind = next(kind for kind in KINDS if match.group(kind) is not None)
        if kind == "other":
            raise TableError(f"unexpected {match.group()!r}")
        if kind != "space":
            yield kind, match


class Parser:
    def __init__(self, text, constants):
        self.tokens = tokens(text)
        self.next = next(self.tokens, None)
        self.constants = constants

    def peek(self):
        return self.next[1].group() if self.next else None

    def take(self, expected=None):
        if self.next is None:
            raise TableError(f"the text ends where {expected or 'more'} should follow")
        kind, match = self.next
        if expected is not None and match.group() != expected:
            raise TableError(f"{expected!r} expected, found {match.group()!r}")
        self.next = next(self.tokens, None)
        return kind, match

    def expression(self):
        """An int or a Float, as C++ evaluates it."""
        kind, match = self.take()
        text = match.group()
        if text == "-":
            value = self.expression()
            return Float(value.bits ^ 0x80000000) if isinstance(value, Float) else -value
        if kind == "hexint":
            return int(match.group("hexint"), 16)
        if kind == "hexfloat":
            digits = match.group("whole") + match.group("fraction")
            exact = Fraction(int(digits or "0", 16)) * Fraction(2) ** (
                int(match.group("exponent")) - 4 * len(match.group("fraction")))
            return self.floating(exact, float.fromhex(text.rstrip("fF")), text,
                                 bool(match.group("hexsuffix")))
        if kind == "decimal":
            number = match.group("decimal")
            if re.fullmatch(r"\d+", number) and not match.group("suffix"):
                return int(number)
            return self.floating(Fraction(number), float(number), text, bool(match.group("suffix")))
        if kind == "name":
            if text in STANDARD:
                self.take("(")
                self.take(")")
                return STANDARD[text]
            if text == "float_of":
                self.take("(")
                bits = as_integer(self.expression(), *UINT32, "float_of")
                self.take(")")
                return Float(bits)
            if text in self.constants:
                return self.constants[text]
        raise TableError(f"cannot evaluate {text!r}")

    @staticmethod
    def floating(exact, nearest_double, text, is_float):
        # A float literal rounds once, to float; a double literal rounds to
        # double and then, as a float, again. Reading a float literal as a
        # double first gives the same only when the double is exact.
        if is_float and Fraction(nearest_double) != exact:
            raise TableError(f"{text} is not exact in double; write it in hexadecimal")
        return float_from(nearest_double)

    def list_of(self, convert):
        self.take("{")
        items = []
        while self.peek() != "}":
            items.append(convert(self.expression()))
            if self.peek() != "}":
                self.take(",")
        self.take("}")
        return items


def strip_comments(text):
    return re.sub(r'"(?:[^"\\\n]|\\.)*"|//[^\n]*|/\*.*?\*/',
                  lambda m: m.group() if m.group().startswith('"') else " ", text, flags=re.S)


def read_constants(text, constants):
    """Adds the file's `constexpr TYPE NAME = EXPRESSION;` constants."""
    for type_name, name, expression in re.findall(
            r"constexpr\s+([\w:]+)\s+(\w+)\s*=\s*([^;]+);", text):
        value = Parser(expression, constants).expression()
        if type_name == "float":
            constants[name] = as_float(value, name)
        elif type_name in ("std::uint32_t", "std::int32_t"):
            constants[name] = as_integer(value, *(UINT32 if "uint" in type_name else INT32), name)
        else:
            raise TableError(f"constant {name} has the type {type_name}")


def header_marker_bits():
    """The marker's bit pattern as the public header defines it."""
    define = re.search(r"#define VELTRANE_NO_VALUE_BITS (0x[0-9A-Fa-f]+)u", HEADER.read_text())
    if not define:
        raise TableError(f"{HEADER}: no VELTRANE_NO_VALUE_BITS")
    return int(define.group(1), 16)


CASE_STRUCT = ("struct Case { const char *name; std::int32_t period; std::vector<float> input; "
               "std::vector<std::uint32_t> expected; };")


def read_cases():
    text = strip_comments(TABLE.read_text())
    struct = re.search(r"struct Case \{[^}]*\};", strip_comments(CASE_HEADER.read_text()))
    if not struct or " ".join(struct.group().split()) != CASE_STRUCT:
        raise TableError(f"{CASE_HEADER}: struct Case is not {CASE_STRUCT}")
    constants = {"VELTRANE_NO_VALUE": Float(header_marker_bits())}
    read_constants(strip_comments(BITS.read_text()), constants)
    read_constants(text, constants)

    start = re.search(r"const Case kCases\[\] = ", text)
    parser = Parser(text[start.end():], constants)
    parser.take("{")
    cases = []
    while parser.peek() != "}":
        parser.take("{")
        _, name = parser.take()
        name = name.group()[1:-1]
        parser.take(",")
        period = as_integer(parser.expression(), *INT32, f"{name}: period")
        parser.take(",")
        values = parser.list_of(lambda value: as_float(value, f"{name}: input").bits)
        parser.take(",")
        expected = parser.list_of(lambda value: as_integer(value, *UINT32, f"{name}: expected"))
        parser.take("}")
        if parser.peek() != "}":
            parser.take(",")
        cases.append(Case(name, period, values, expected))
    if not cases:
        raise TableError(f"{TABLE}: no cases in kCases")
    return cases
