// Text from the input or the command line, made safe to show: in a message
// on a terminal, or in an XML document.
#ifndef VELTRANE_TOOLS_TEXT_H
#define VELTRANE_TOOLS_TEXT_H

#include <cstddef>
#include <string>
#include <string_view>

// The length of the well-formed UTF-8 sequence at text[at], 0 if there is
// none there (a stray byte, an overlong form, a surrogate, beyond U+10FFFF).
std::size_t utf8_length(std::string_view text, std::size_t at);

// Enough of a value to recognise it in a message.
constexpr std::size_t kExcerptLength = 40;

// `text` for a terminal: control characters (those of text direction too),
// characters shown as nothing (U+200B, U+FEFF) and bytes that are not UTF-8
// escaped (\t, \r, \n, \0, \x1b, \u009b, \u202e, \ufeff; a backslash
// doubled, a double quote as \"), and past `limit` characters cut, with
// "..." after.
std::string shown(std::string_view text, std::size_t limit = kExcerptLength);

// Whether shown() would escape a character of `text` other than a tab or a
// line end: whether `text`, written raw, could drive a terminal.
bool has_terminal_controls(std::string_view text);

// shown(text, limit) in double quotes.
std::string in_quotes(std::string_view text, std::size_t limit = kExcerptLength);

// The number of characters of UTF-8 text: bytes that continue a character
// count for nothing.
std::size_t characters(std::string_view text);

#endif
