// Reading a CSV series and writing the result, as the command-line host does:
// a header row, RFC 4180 quoting, LF, CRLF or CR line ends, a UTF-8 byte
// order mark skipped, numbers as C reads them rounded once to float32, and
// rows `index,input,value` with the marker as an empty field.

export class InputError extends Error {}

// The records of `text`, each [fields, line], the line its first one.
export function* records(text) {
  let i = text.charCodeAt(0) === 0xfeff ? 1 : 0;
  let line = 1;
  const n = text.length;
  while (i < n) {
    const start = line;
    const fields = [];
    for (;;) {
      let field = "";
      if (text[i] === '"') {
        for (++i; ; ) {
          const quote = text.indexOf('"', i);
          if (quote < 0) throw new InputError(`line ${start}: unterminated quoted field`);
          const part = text.slice(i, quote);
          line += countLineBreaks(part);
          field += part;
          i = quote + 1;
          if (text[i] !== '"') break;
          field += '"';
          ++i;
        }
        if (i < n && text[i] !== "," && text[i] !== "\n" && text[i] !== "\r")
          throw new InputError(`line ${line}: text after the closing quote of a field`);
      } else {
        let end = i;
        while (end < n && text[end] !== "," && text[end] !== "\n" && text[end] !== "\r") ++end;
        field = text.slice(i, end);
        i = end;
      }
      fields.push(field);
      if (text[i] !== ",") break;
      ++i;
    }
    if (text[i] === "\r") ++i;
    if (text[i] === "\n") ++i;
    ++line;
    yield [fields, start];
  }
}

function countLineBreaks(text) {
  const breaks = text.match(/\r\n|\r|\n/g);
  return breaks ? breaks.length : 0;
}

const DECIMAL = /^[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?$/;
const HEX = /^([+-]?)0[xX]([0-9a-fA-F]*)\.?([0-9a-fA-F]*)(?:[pP]([+-]?\d+))?$/;
const SPECIAL = /^([+-]?)(inf|infinity|nan|nan\([0-9a-zA-Z_]*\))$/i;

// The float32 that C's from_chars gives for `text`, rounded once; throws
// InputError for what it does not read or puts out of float range.
export function parseFloat32(text, where) {
  const trimmed = text.trim();
  if (trimmed === "") throw new InputError(`${where}empty field`);
  const special = SPECIAL.exec(trimmed);
  if (special) {
    const negative = special[1] === "-";
    if (/^nan/i.test(special[2])) return NaN;
    return negative ? -Infinity : Infinity;
  }
  let value;
  const hex = HEX.exec(trimmed);
  if (hex && (hex[2] !== "" || hex[3] !== "")) {
    value = hexToFloat32(hex);
  } else if (DECIMAL.test(trimmed)) {
    value = decimalToFloat32(trimmed);
  } else {
    throw new InputError(`${where}${quoted(trimmed)} is not a number`);
  }
  const nonzero = /[1-9a-fA-F]/.test(trimmed.replace(/[eEpP].*$/, "").replace(/^[+-]?0[xX]/, ""));
  if (!Number.isFinite(value) || (value === 0 && nonzero))
    throw new InputError(`${where}${quoted(trimmed)} is out of float range`);
  return value;
}

export const quoted = (text) =>
  `"${(text.length > 40 ? `${text.slice(0, 40)}...` : text).replace(/[\x00-\x1f\x7f]/g, "?")}"`;

// Number() rounds to double first; the second rounding, to float, can only
// differ from one rounding where the double lies halfway between two floats.
// There the decimal is compared with that midpoint exactly.
function decimalToFloat32(text) {
  const double = Number(text);
  const single = Math.fround(double);
  if (single === double || !Number.isFinite(single)) return single;
  const other = neighbourToward(single, double);
  if ((single + other) / 2 !== double) return single; // not a tie: one rounding
  const [mantissa, exponent] = decimalParts(text);
  const sign = double < 0 ? -1n : 1n;
  const cmp = compareDecimalWithDouble(sign * mantissa, exponent, double);
  if (cmp === 0) return single; // a true tie, which fround broke to even as C does
  return (cmp > 0) === (double > 0) ? (Math.abs(single) > Math.abs(other) ? single : other)
    : (Math.abs(single) < Math.abs(other) ? single : other);
}

function neighbourToward(single, target) {
  const bits = new Uint32Array(Float32Array.of(single).buffer);
  const up = (target > single) === (single >= 0) || single === 0;
  bits[0] += up ? 1 : -1;
  return new Float32Array(bits.buffer)[0];
}

function decimalParts(text) {
  const [significand, exponentText = "0"] = text.replace(/^[+-]/, "").split(/[eE]/);
  const [whole, fraction = ""] = significand.split(".");
  return [BigInt((whole + fraction).replace(/^0+(?=.)/, "") || "0"), BigInt(exponentText) - BigInt(fraction.length)];
}

// The sign of mantissa 10^exponent - double, exactly.
function compareDecimalWithDouble(mantissa, exponent, double) {
  const [m, e] = doubleParts(double); // double = m 2^e
  let left = mantissa, right = m;
  if (exponent >= 0n) left *= 10n ** exponent;
  else right *= 10n ** -exponent;
  if (e >= 0n) right *= 2n ** e;
  else left *= 2n ** -e;
  return left === right ? 0 : left > right ? 1 : -1;
}

function doubleParts(double) {
  const view = new DataView(new ArrayBuffer(8));
  view.setFloat64(0, double);
  const bits = view.getBigUint64(0);
  const exponentBits = (bits >> 52n) & 0x7ffn;
  let m = bits & ((1n << 52n) - 1n);
  if (exponentBits !== 0n) m |= 1n << 52n;
  const e = (exponentBits === 0n ? 1n : exponentBits) - 1075n;
  return [bits >> 63n ? -m : m, e];
}

// Hexadecimal is exact until the one rounding to float: the digits are cut
// to 30 significant bits with a sticky bit, which a double holds exactly.
function hexToFloat32([, sign, whole, fraction, exponent = "0"]) {
  let m = BigInt(`0x${whole + fraction || "0"}`);
  let e = BigInt(exponent) - 4n * BigInt(fraction.length);
  const bits = m.toString(2).length;
  if (bits > 30) {
    const drop = BigInt(bits - 30);
    const sticky = m & ((1n << drop) - 1n) ? 1n : 0n;
    m = (m >> drop) | sticky;
    e += drop;
  }
  // 2^e in two steps, so that neither overflows nor underflows on the way.
  const half = e / 2n;
  const value = Number(m) * 2 ** Number(half) * 2 ** Number(e - half);
  return Math.fround(sign === "-" ? -value : value);
}

// A float32 as C++'s std::to_chars writes it: the shortest digits that read
// back to it, fixed or scientific, whichever is shorter (fixed on a tie).
export function formatFloat32(value) {
  if (Number.isNaN(value)) return "nan";
  if (value === Infinity) return "inf";
  if (value === -Infinity) return "-inf";
  if (value === 0) return Object.is(value, -0) ? "-0" : "0";
  const sign = value < 0 ? "-" : "";
  const magnitude = Math.abs(value);
  let precision = 1;
  while (precision < 9 && Math.fround(Number(magnitude.toPrecision(precision))) !== magnitude) ++precision;
  const [mantissa, exponentText] = magnitude.toExponential(precision - 1).split("e");
  const digits = mantissa.replace(".", "").replace(/0+$/, "") || "0";
  const exponent = Number(exponentText);
  const rest = digits.slice(1);
  const scientific = `${digits[0]}${rest ? `.${rest}` : ""}e${exponent < 0 ? "-" : "+"}${String(Math.abs(exponent)).padStart(2, "0")}`;
  let fixed;
  if (exponent < 0) fixed = `0.${"0".repeat(-exponent - 1)}${digits}`;
  else if (digits.length <= exponent + 1) fixed = digits + "0".repeat(exponent + 1 - digits.length);
  else fixed = `${digits.slice(0, exponent + 1)}.${digits.slice(exponent + 1)}`;
  return sign + (fixed.length <= scientific.length ? fixed : scientific);
}

// A CSV field, quoted where its text would otherwise read back differently.
export function csvField(text) {
  if (!/[,"\r\n]/.test(text) && !/^[ \t]|[ \t]$/.test(text)) return text;
  return `"${text.replaceAll('"', '""')}"`;
}

const NO_VALUE_BITS = 0x7f7fc99e;

// The rows the command-line host writes: a header, then index (the label,
// or the row number from 0), input and value (empty for the marker).
export function* resultRows(inputs, values, labels, indexName) {
  const valueBits = new Uint32Array(values.buffer, values.byteOffset, values.length);
  yield `${csvField(indexName)},input,value\n`;
  const block = 65536;
  for (let start = 0; start < inputs.length; start += block) {
    let text = "";
    for (let i = start; i < Math.min(inputs.length, start + block); ++i) {
      const index = labels ? csvField(labels[i]) : String(i);
      const value = valueBits[i] === NO_VALUE_BITS ? "" : formatFloat32(values[i]);
      text += `${index},${formatFloat32(inputs[i])},${value}\n`;
    }
    yield text;
  }
}
