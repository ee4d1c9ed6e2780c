#include "text.h"

#include <algorithm>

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

namespace {

// What a character is to a terminal.
enum class Kind {
  plain,
  control,    // a C0 control, DEL, or a byte that is not UTF-8: shown as \xNN
  c1,         // U+0080 to U+009F, C2 80 to C2 9F: shown as \u00NN
  invisible,  // shown as nothing, or reordering the text: shown as \uNNNN
};

// The kind of the character of `length` bytes (0: a stray byte) at text[i],
// and its code point where that is shown.
Kind kind_at(std::string_view text, std::size_t i, std::size_t length, unsigned &code) {
  const auto next = [&](std::size_t k) { return static_cast<unsigned char>(text[i + k]); };
  const unsigned byte = next(0);
  code = byte;
  if (length == 0 || byte < 0x20 || byte == 0x7F) return Kind::control;
  if (length == 2 && byte == 0xC2 && next(1) < 0xA0) {
    code = next(1);
    return Kind::c1;
  }
  if (length != 3) return Kind::plain;
  // Zero widths and direction marks (U+200B to U+200F), the controls of text
  // direction (U+202A to U+202E, U+2066 to U+2069), which can make a terminal
  // show text in another order, the word joiner and invisible operators
  // (U+2060 to U+2064), and the byte order mark, U+FEFF.
  code = (byte & 0x0Fu) << 12 | (next(1) & 0x3Fu) << 6 | (next(2) & 0x3Fu);
  const bool invisible = (code >= 0x200B && code <= 0x200F) || (code >= 0x202A && code <= 0x202E) ||
                         (code >= 0x2060 && code <= 0x2069) || code == 0xFEFF;
  return invisible ? Kind::invisible : Kind::plain;
}

}  // namespace

std::string shown(std::string_view text, std::size_t limit) {
  constexpr std::string_view hex = "0123456789abcdef";
  std::string out;
  std::size_t count = 0;
  for (std::size_t i = 0; i < text.size(); ++count) {
    if (count == limit) return out + "...";
    const std::size_t length = utf8_length(text, i);
    unsigned code = 0;
    const Kind kind = kind_at(text, i, length, code);
    if (kind == Kind::invisible) {
      out += "\\u";
      for (const int shift : {12, 8, 4, 0}) out += hex[code >> shift & 15];
      i += 3;
      continue;
    }
    if (kind != Kind::plain) {
      switch (kind == Kind::c1 ? 0x80 : code) {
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
          out += kind == Kind::c1 ? "\\u00" : "\\x";
          out += hex[code >> 4];
          out += hex[code & 15];
      }
      i += kind == Kind::c1 ? 2 : 1;
      continue;
    }
    if (text[i] == '\\' || text[i] == '"') out += '\\';
    out.append(text.substr(i, length));
    i += length;
  }
  return out;
}

bool has_terminal_controls(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t length = utf8_length(text, i);
    unsigned code = 0;
    const Kind kind = kind_at(text, i, length, code);
    if (kind != Kind::plain &&
        !(kind == Kind::control && (code == '\t' || code == '\n' || code == '\r')))
      return true;
    i += std::max<std::size_t>(length, 1);
  }
  return false;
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
