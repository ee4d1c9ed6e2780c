#include "text.h"

std::size_t utf8_length(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t k) {
    return at + k < text.size() ? static_cast<unsigned char>(text[at + k]) : 0u;
  };
  const unsigned lead = byte(0);
  if (lead < 0x80) return 1;
  // The range of the second byte narrows for the leads that could otherwise
  // start an overlong form, a surrogate or a code point beyond U+10FFFF.
  unsigned low = 0x80, high = 0xBF;
  std::size_t length = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (byte(1) < low || byte(1) > high) return 0;
  for (std::size_t k = 2; k < length; ++k)
    if ((byte(k) & 0xC0) != 0x80) return 0;
  return length;
}

std::string shown(std::string_view text, std::size_t limit) {
  constexpr std::string_view hex = "0123456789abcdef";
  std::string out;
  std::size_t count = 0;
  for (std::size_t i = 0; i < text.size(); ++count) {
    if (count == limit) return out + "...";
    const auto byte = static_cast<unsigned char>(text[i]);
    const std::size_t length = utf8_length(text, i);
    // C1 controls (U+0080 to U+009F) are two bytes, C2 80 to C2 9F; the
    // controls of text direction (U+202A to U+202E, U+2066 to U+2069), which
    // can make a terminal show text in another order, are three.
    const auto next = [&](std::size_t k) { return static_cast<unsigned char>(text[i + k]); };
    const bool c1 = length == 2 && byte == 0xC2 && next(1) < 0xA0;
    const bool bidi = length == 3 && byte == 0xE2 &&
                      ((next(1) == 0x80 && next(2) >= 0xAA && next(2) <= 0xAE) ||
                       (next(1) == 0x81 && next(2) >= 0xA6 && next(2) <= 0xA9));
    if (bidi) {
      const unsigned code = 0x2000u | (next(1) & 0x3Fu) << 6 | (next(2) & 0x3Fu);
      out += "\\u";
      for (const int shift : {12, 8, 4, 0}) out += hex[code >> shift & 15];
      i += 3;
      continue;
    }
    if (length == 0 || byte < 0x20 || byte == 0x7F || c1) {
      const unsigned code = c1 ? next(1) : byte;
      switch (byte) {
        case '\0':  // as \x00 before an octal digit, which would read as part of it
          out += i + 1 < text.size() && text[i + 1] >= '0' && text[i + 1] <= '7' ? "\\x00" : "\\0";
          break;
        case '\t':
          out += "\\t";
          break;
        case '\n':
          out += "\\n";
          break;
        case '\r':
          out += "\\r";
          break;
        default:
          out += c1 ? "\\u00" : "\\x";
          out += hex[code >> 4];
          out += hex[code & 15];
      }
      i += c1 ? 2 : 1;
      continue;
    }
    if (byte == '\\' || byte == '"') out += '\\';
    out.append(text.substr(i, length));
    i += length;
  }
  return out;
}

std::string in_quotes(std::string_view text, std::size_t limit) {
  return '"' + shown(text, limit) + '"';
}

std::size_t characters(std::string_view text) {
  std::size_t count = 0;
  for (const char byte : text)
    if ((static_cast<unsigned char>(byte) & 0xC0) != 0x80) ++count;
  return count;
}
