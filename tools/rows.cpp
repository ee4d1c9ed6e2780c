#include "rows.h"

#include <veltrane.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>

#include "text.h"

namespace {

// The widest a float's shortest form can be, -1.1754942e-38, and an index.
constexpr std::size_t kFloatWidth = 14;
constexpr std::size_t kIndexWidth = 10;  // 2147483646

// Written out in pieces of this size, the system's usual pipe buffer.
constexpr std::size_t kFlushBytes = 1 << 16;

// A CSV field: quoted where its text would otherwise read back differently.
// Text holding a control character a terminal would act on (ESC, BEL) is
// written escaped as messages show it, so that the output cannot drive the
// terminal it is shown on; tabs and line breaks are CSV's own, in quotes.
std::string csv_field(std::string_view raw) {
  const std::string escaped = has_terminal_controls(raw) ? shown(raw, raw.size()) : std::string();
  const std::string_view text = escaped.empty() ? raw : escaped;
  const bool plain = text.find_first_of(",\"\r\n") == std::string_view::npos &&
                     !text.starts_with(' ') && !text.starts_with('\t') && !text.ends_with(' ') &&
                     !text.ends_with('\t');
  if (plain) return std::string(text);
  std::string field = "\"";
  for (const char c : text) field += c == '"' ? "\"\"" : std::string(1, c);
  return field + '"';
}

}  // namespace

bool is_no_value(float value) {
  return std::bit_cast<std::uint32_t>(value) == VELTRANE_NO_VALUE_BITS;
}

std::string format_float(float value) {
  if (std::isnan(value)) return "nan";  // to_chars would also show a NaN's sign
  std::array<char, 32> buffer;
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
  return std::string(buffer.data(), result.ptr);
}

RowWriter::RowWriter(std::FILE *out, bool table, std::string index_name)
    : out_(out), table_(table), index_name_(std::move(index_name)) {}

// A table's cells are text for a terminal: control characters escaped.
void RowWriter::begin_table(std::span<const float> inputs, std::span<const float> values,
                            std::span<const std::string> labels, bool last) {
  widths_[0] = characters(shown(index_name_, index_name_.size()));
  widths_[1] = 5;  // "input", "value"
  widths_[2] = 5;
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    const std::size_t index = labels.empty() ? std::to_string(rows_ + i).size()
                                             : characters(shown(labels[i], labels[i].size()));
    widths_[0] = std::max(widths_[0], index);
    widths_[1] = std::max(widths_[1], format_float(inputs[i]).size());
    if (!is_no_value(values[i])) widths_[2] = std::max(widths_[2], format_float(values[i]).size());
  }
  if (!last) {
    if (labels.empty()) widths_[0] = std::max(widths_[0], kIndexWidth);
    widths_[1] = std::max(widths_[1], kFloatWidth);
    widths_[2] = std::max(widths_[2], kFloatWidth);
  }
}

void RowWriter::add(std::string_view index, std::string_view input, std::string_view value) {
  if (!table_) {
    buffer_.append(index).append(1, ',').append(input).append(1, ',').append(value) += '\n';
    return;
  }
  const std::string_view cells[3] = {index, input, value};
  for (std::size_t column = 0; column < 3; ++column) {
    std::string_view cell = cells[column];
    const std::size_t width = characters(cell);
    if (column > 0) buffer_ += "  ";
    if (width > widths_[column]) {
      // Only a label can be wider than its column: cut between characters,
      // leaving room for the marker.
      std::size_t end = 0;
      for (std::size_t kept = 1; kept < widths_[column]; ++kept)
        end += std::max<std::size_t>(utf8_length(cell, end), 1);
      buffer_.append(cell.substr(0, end)) += '~';
      continue;
    }
    buffer_.append(widths_[column] - width, ' ');
    buffer_.append(cell);
  }
  buffer_ += '\n';
}

void RowWriter::write(std::span<const float> inputs, std::span<const float> values,
                      std::span<const std::string> labels, bool last) {
  if (!started_) {
    started_ = true;
    if (table_) begin_table(inputs, values, labels, last);
    add(table_ ? shown(index_name_, index_name_.size()) : csv_field(index_name_), "input", "value");
  }
  const std::string no_value = table_ ? "-" : "";
  for (std::size_t i = 0; i < inputs.size(); ++i, ++rows_) {
    const std::string index = labels.empty() ? std::to_string(rows_)
                              : table_       ? shown(labels[i], labels[i].size())
                                             : csv_field(labels[i]);
    add(index, format_float(inputs[i]),
        is_no_value(values[i]) ? no_value : format_float(values[i]));
    if (buffer_.size() >= kFlushBytes) write_buffer();
  }
}

void RowWriter::write_buffer() {
  if (!buffer_.empty() && std::fwrite(buffer_.data(), 1, buffer_.size(), out_) != buffer_.size())
    throw OutputError(std::strerror(errno));
  buffer_.clear();
}

void RowWriter::flush() {
  write_buffer();
  if (std::fflush(out_) != 0 || std::ferror(out_)) throw OutputError(std::strerror(errno));
}
