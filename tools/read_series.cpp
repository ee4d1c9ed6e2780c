#include "read_series.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>
#include <system_error>

namespace {

constexpr std::string_view blanks = " \t";

std::string_view trim(std::string_view text) {
  const std::size_t first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

std::string quoted(std::string_view text) { return '"' + std::string(text) + '"'; }

// The 1-based character position of a byte offset into a UTF-8 line: bytes
// that continue a multi-byte character take no position of their own.
std::size_t column_of(std::string_view line, std::size_t offset) {
  std::size_t column = 1;
  for (const char byte : line.substr(0, offset))
    if ((static_cast<unsigned char>(byte) & 0xC0) != 0x80) ++column;
  return column;
}

// The lines of a text, numbered from 1, without their LF or CRLF. A final
// line break ends the last line rather than starting an empty one.
class Lines {
 public:
  explicit Lines(std::string_view text) : rest_(text) {}

  bool next() {
    if (rest_.empty()) return false;
    const std::size_t end = std::min(rest_.find('\n'), rest_.size());
    line_ = rest_.substr(0, end);
    rest_.remove_prefix(std::min(end + 1, rest_.size()));
    if (line_.ends_with('\r')) line_.remove_suffix(1);
    ++number_;
    return true;
  }

  std::string_view line() const { return line_; }

  // A fault at a byte offset into the current line.
  InputError error(std::size_t offset, const std::string &message) const {
    return InputError(number_, column_of(line_, offset), message);
  }

 private:
  std::string_view rest_;
  std::string_view line_;
  std::size_t number_ = 0;
};

struct Field {
  std::string text;   // without its quotes, or its surrounding blanks when unquoted
  std::size_t start;  // byte offset into the line
};

// Splits the current line at its commas. A field in double quotes may hold
// commas, and "" for a quote; blanks around the quotes are dropped.
std::vector<Field> split_csv(const Lines &lines) {
  const std::string_view line = lines.line();
  std::vector<Field> fields;
  std::size_t at = 0;
  for (;;) {
    Field field{{}, at};
    const std::size_t first = std::min(line.find_first_not_of(blanks, at), line.size());
    if (first < line.size() && line[first] == '"') {
      std::size_t i = first + 1;
      for (;; ++i) {
        if (i == line.size()) throw lines.error(field.start, "unterminated quoted field");
        if (line[i] == '"') {
          if (i + 1 == line.size() || line[i + 1] != '"') break;
          ++i;  // the first of a doubled quote
        }
        field.text += line[i];
      }
      at = std::min(line.find_first_not_of(blanks, i + 1), line.size());
      if (at < line.size() && line[at] != ',')
        throw lines.error(at, "text after the closing quote of a field");
    } else {
      at = std::min(line.find(',', at), line.size());
      field.text = trim(line.substr(field.start, at - field.start));
    }
    fields.push_back(std::move(field));
    if (at == line.size()) return fields;
    ++at;  // past the comma
  }
}

// Appends the number a field holds; `context` starts every message.
void append_number(std::vector<float> &series, std::string_view field, const Lines &lines,
                   std::size_t start, const std::string &context) {
  const std::string_view text = trim(field);
  if (text.empty()) throw lines.error(start, context + "empty field");
  float value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error == std::errc::invalid_argument || end != text.data() + text.size())
    throw lines.error(start, context + quoted(text) + " is not a number");
  // from_chars says this too of a nonzero number that would round to 0.
  if (error == std::errc::result_out_of_range)
    throw lines.error(start, context + quoted(text) + " is out of float range");
  // The library takes the length of the series as a 32-bit signed integer.
  if (series.size() == static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
    throw lines.error(start, "more than 2147483647 values");
  series.push_back(value);
}

std::vector<float> read_lines(Lines &lines) {
  std::vector<float> series;
  while (lines.next()) {
    if (trim(lines.line()).empty()) throw lines.error(0, "empty line");
    append_number(series, lines.line(), lines, 0, "");
  }
  return series;
}

std::vector<float> read_column(Lines &lines, const std::string &name) {
  if (!lines.next()) throw InputError(1, 1, "no header row");
  const std::vector<Field> header = split_csv(lines);
  const auto named = std::find_if(header.begin(), header.end(),
                                  [&](const Field &field) { return field.text == name; });
  if (named == header.end()) throw lines.error(0, "no column " + quoted(name) + " in the header");
  const auto index = static_cast<std::size_t>(named - header.begin());
  const std::string context = name + ": ";

  std::vector<float> series;
  while (lines.next()) {
    if (trim(lines.line()).empty()) throw lines.error(0, "empty line");
    const std::vector<Field> row = split_csv(lines);
    if (row.size() <= index)
      throw lines.error(lines.line().size(), context + "too few fields, the column is field " +
                                                 std::to_string(index + 1));
    append_number(series, row[index].text, lines, row[index].start, context);
  }
  return series;
}

}  // namespace

std::vector<float> read_series(std::string_view text, const std::optional<std::string> &column) {
  // Spreadsheets often start the CSV they save with a UTF-8 byte order mark.
  constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";
  if (text.starts_with(byte_order_mark)) text.remove_prefix(byte_order_mark.size());
  Lines lines(text);
  return column ? read_column(lines, *column) : read_lines(lines);
}
