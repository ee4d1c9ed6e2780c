#include "read_series.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <system_error>
#include <utility>

#include "text.h"

namespace {

constexpr std::string_view blanks = " \t";

std::string_view trim(std::string_view text) {
  const std::size_t first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// Where a CSV record's scan stands, for telling a line end that ends the
// record from one inside a quoted field.
enum class Scan { field_start, unquoted, quoted, quote_in_quoted };

Scan after(Scan scan, char byte) {
  switch (scan) {
    case Scan::field_start:
      if (byte == ' ' || byte == '\t' || byte == ',') return Scan::field_start;
      return byte == '"' ? Scan::quoted : Scan::unquoted;
    case Scan::unquoted:
      return byte == ',' ? Scan::field_start : Scan::unquoted;
    case Scan::quoted:
      return byte == '"' ? Scan::quote_in_quoted : Scan::quoted;
    case Scan::quote_in_quoted:  // a doubled quote, or the field's closing one
      if (byte == '"') return Scan::quoted;
      return byte == ',' ? Scan::field_start : Scan::unquoted;
  }
  return scan;
}

// The float `text` spells in full, a leading + allowed: invalid_argument
// where it spells none.
std::errc parse_float(std::string_view text, float &value) {
  if (text.size() > 1 && text[0] == '+' && text[1] != '+' && text[1] != '-') text.remove_prefix(1);
  // C reads hexadecimal too (printf's %a, exact), which from_chars takes
  // without its sign and 0x; a sign, inf or nan after the 0x is no number.
  const bool negative = text.starts_with('-');
  const std::string_view hex = text.substr(negative ? 1 : 0);
  if (hex.size() > 2 && (hex.starts_with("0x") || hex.starts_with("0X")) &&
      (std::isxdigit(static_cast<unsigned char>(hex[2])) || hex[2] == '.')) {
    const auto [end, failure] =
        std::from_chars(hex.data() + 2, hex.data() + hex.size(), value, std::chars_format::hex);
    if (end != hex.data() + hex.size()) return std::errc::invalid_argument;
    if (negative) value = -value;
    return failure;
  }
  const auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), value);
  return end == text.data() + text.size() ? failure : std::errc::invalid_argument;
}

// No limit on the fields of a record split, kept or expected.
constexpr std::size_t kAll = static_cast<std::size_t>(-1);

// How much of the start of the input tells UTF-16 from UTF-8.
constexpr std::size_t kStartBytes = 64;

// How many names of a header a message lists.
constexpr std::size_t kNamesShown = 12;

}  // namespace

SeriesReader::SeriesReader(int descriptor, ReadOptions options)
    : descriptor_(descriptor), options_(std::move(options)) {}

// Reads more of the file into the buffer, after what it holds; false at the
// end of the file.
bool SeriesReader::read_more() {
  // Once at the end, no more reads: a terminal would wait for another one.
  if (file_ended_) return false;
  if (at_ == end_) at_ = end_ = 0;
  if (options_.progress) {
    // A slow pipe still gets its report each second.
    pollfd input{descriptor_, POLLIN, 0};
    while (poll(&input, 1, 1000) == 0) options_.progress(values_read_);
  }
  // read(2), not fread: it returns what a pipe holds without waiting for a
  // whole buffer, so that progress is told as the input arrives.
  ssize_t got;
  do got = ::read(descriptor_, buffer_.data() + end_, buffer_.size() - end_);
  while (got < 0 && errno == EINTR);
  if (got < 0) throw FileError(std::strerror(errno));
  if (got == 0) {
    file_ended_ = true;
    return false;
  }
  end_ += static_cast<std::size_t>(got);
  if (options_.progress) options_.progress(values_read_);
  return true;
}

int SeriesReader::peek() {
  if (at_ == end_ && !read_more()) return EOF;
  return static_cast<unsigned char>(buffer_[at_]);
}

int SeriesReader::get() {
  const int byte = peek();
  if (byte != EOF) ++at_;
  return byte;
}

// Reads the next line, or CSV record, into record_; false at the end.
bool SeriesReader::next_record() {
  record_.clear();
  record_line_ = next_line_;
  int byte = get();
  if (byte == EOF) return false;
  Scan scan = Scan::field_start;
  const auto append = [&](char c) {
    if (record_.size() == kMaxLineBytes)
      throw InputError(record_line_, 1,
                       scan == Scan::quoted
                           ? "a quoted field runs on past " + std::to_string(kMaxLineBytes) +
                                 " bytes: is its closing quote missing?"
                           : "a line longer than " + std::to_string(kMaxLineBytes) + " bytes");
    record_ += c;
  };
  for (; byte != EOF; byte = get()) {
    if (byte == '\n' || byte == '\r') {
      ++next_line_;
      const bool crlf = byte == '\r' && peek() == '\n';
      if (crlf) get();
      if (scan != Scan::quoted) return true;
      if (crlf) {  // a line break inside a quoted field belongs to it
        append('\r');
        byte = '\n';
      }
    }
    append(static_cast<char>(byte));
    if (options_.column) scan = after(scan, static_cast<char>(byte));
  }
  return true;
}

// A fault at a byte offset into the current record, which may span lines.
InputError SeriesReader::error(std::size_t offset, const std::string &message) const {
  std::size_t line = record_line_, line_start = 0;
  for (std::size_t i = 0; i < offset; ++i) {
    const bool crlf = record_[i] == '\r' && i + 1 < record_.size() && record_[i + 1] == '\n';
    if ((record_[i] == '\n' || record_[i] == '\r') && !crlf) {
      ++line;
      line_start = i + 1;
    }
  }
  const std::string_view record = record_;
  return InputError(line, characters(record.substr(line_start, offset - line_start)) + 1, message);
}

// Splits the current record at its commas, keeping the text of its first
// `kept` fields in fields_, and checks every field: a field in double quotes
// may hold commas, line breaks and "" for a quote; blanks around the quotes
// are dropped. More than `expected` fields is bad input. Returns the number
// of fields.
std::size_t SeriesReader::split_record(std::size_t kept, std::size_t expected) {
  const std::string_view record = record_;
  fields_used_ = 0;
  std::size_t excess = record.size() + 1;  // where the first field beyond `expected` starts
  std::size_t at = 0;
  for (std::size_t count = 1;; ++count) {
    const std::size_t start = at;
    if (count == expected + 1) excess = start;
    std::string *text = nullptr;
    if (count <= kept) {
      if (fields_used_ == fields_.size()) fields_.emplace_back();
      Field &field = fields_[fields_used_++];
      field.offset = start;
      text = &field.text;
      text->clear();
    }
    const std::size_t first = std::min(record.find_first_not_of(blanks, at), record.size());
    if (first < record.size() && record[first] == '"') {
      std::size_t i = first + 1;
      for (;; ++i) {
        if (i == record.size()) throw error(start, "unterminated quoted field");
        if (record[i] == '"') {
          if (i + 1 == record.size() || record[i + 1] != '"') break;
          ++i;  // the first of a doubled quote
        }
        if (text) *text += record[i];
      }
      at = std::min(record.find_first_not_of(blanks, i + 1), record.size());
      if (at < record.size() && record[at] != ',')
        throw error(at, "text after the closing quote of a field");
    } else {
      at = std::min(record.find(',', at), record.size());
      if (text) *text = trim(record.substr(start, at - start));
    }
    if (at == record.size()) {
      if (count > expected)
        throw error(excess, "too many fields: " + std::to_string(count) + " where the header has " +
                                std::to_string(expected));
      return count;
    }
    ++at;  // past the comma
  }
}

// The header's names, for a message.
std::string SeriesReader::header_names() const {
  std::string names;
  for (std::size_t i = 0; i < std::min(fields_used_, kNamesShown); ++i)
    names += (i == 0 ? "" : ", ") + shown(fields_[i].text);
  if (fields_used_ > kNamesShown)
    names += ", ... (" + std::to_string(fields_used_) + " columns in all)";
  return names;
}

// The field of the header named `name`, which must be there once.
std::size_t SeriesReader::find_column(const std::string &name) const {
  const auto begin = fields_.begin(), end = begin + static_cast<std::ptrdiff_t>(fields_used_);
  const auto is_named = [&](const Field &field) { return field.text == name; };
  const auto named = std::find_if(begin, end, is_named);
  if (named == end)
    throw error(0,
                "no column " + in_quotes(name) + " in the header (one of: " + header_names() + ")");
  const auto again = std::find_if(named + 1, end, is_named);
  if (again != end)
    throw error(again->offset, "the header names column " + in_quotes(name) + " twice, as fields " +
                                   std::to_string(named - begin + 1) + " and " +
                                   std::to_string(again - begin + 1));
  return static_cast<std::size_t>(named - begin);
}

void SeriesReader::read_header() {
  if (!next_record()) throw InputError(1, 1, "no header row");
  header_fields_ = split_record(kAll, kAll);
  value_field_ = find_column(*options_.column);
  value_context_ = shown(*options_.column) + ": ";
  if (options_.index_column) {
    label_field_ = find_column(*options_.index_column);
    label_context_ = shown(*options_.index_column) + ": ";
  }
  // A header of many columns leaves no more fields than the rows need.
  fields_.resize(std::max(value_field_, label_field_) + 1);
  fields_.shrink_to_fit();
}

// Whether the input starts as UTF-16 text does: with its byte order mark,
// or with ASCII whose every other byte is 0.
bool SeriesReader::looks_like_utf16() {
  const std::string_view start(buffer_.data(), std::min(end_, kStartBytes));
  if (start.starts_with("\xFF\xFE") || start.starts_with("\xFE\xFF")) return true;
  if (start.size() < 4) return false;
  bool low_zero = true, high_zero = true;  // the first, the second byte of each pair
  for (std::size_t i = 0; i + 1 < start.size(); i += 2) {
    low_zero = low_zero && start[i] == '\0' && start[i + 1] != '\0';
    high_zero = high_zero && start[i + 1] == '\0' && start[i] != '\0';
  }
  return low_zero || high_zero;
}

void SeriesReader::start() {
  // The start of the input whole, however a pipe hands it over: a byte
  // order mark may come in pieces.
  while (end_ < kStartBytes && read_more()) {
  }
  if (looks_like_utf16())
    throw InputError(1, 1,
                     "the input looks like UTF-16 text; convert it to UTF-8 first "
                     "(iconv -f UTF-16 -t UTF-8)");
  // Spreadsheets often start the CSV they save with a UTF-8 byte order mark.
  constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";
  if (std::string_view(buffer_.data() + at_, end_ - at_).starts_with(byte_order_mark))
    at_ += byte_order_mark.size();
  if (options_.column) read_header();
}

// Where the first line fails as a number but reads as names, a hint that it
// is a header.
std::string SeriesReader::header_hint() {
  try {
    split_record(kAll, kAll);
  } catch (const InputError &) {
    return {};
  }
  float value = 0;
  const bool all_numbers =
      std::all_of(fields_.begin(), fields_.begin() + static_cast<std::ptrdiff_t>(fields_used_),
                  [&](const Field &field) {
                    return parse_float(field.text, value) != std::errc::invalid_argument;
                  });
  if (all_numbers) return {};
  return "; the first line looks like a header: pick a column with --column NAME (one of: " +
         header_names() + ")";
}

float SeriesReader::number(std::string_view field, std::size_t offset, const std::string &context) {
  const std::string_view text = trim(field);
  if (text.empty()) throw error(offset, context + "empty field");
  float value = 0;
  const std::errc failure = parse_float(text, value);
  if (failure == std::errc::invalid_argument)
    throw error(offset, context + in_quotes(text) + " is not a number" +
                            (record_line_ == 1 && !options_.column ? header_hint() : ""));
  // from_chars says this too of a nonzero number that would round to 0.
  if (failure == std::errc::result_out_of_range)
    throw error(offset, context + in_quotes(text) + " is out of float range");
  return value;
}

bool SeriesReader::read(std::size_t count, std::vector<float> &values,
                        std::vector<std::string> &labels) {
  if (ended_) return false;
  if (!started_) {
    started_ = true;
    start();
  }
  const std::size_t wanted = std::max(value_field_, label_field_) + 1;
  std::size_t label_bytes = 0;
  for (; count > 0 && label_bytes < kMaxLabelBytes; --count) {
    if (!next_record()) {
      ended_ = true;
      return false;
    }
    if (trim(record_).empty()) {
      if (blank_line_ == 0) blank_line_ = record_line_;
      continue;
    }
    if (blank_line_ != 0) throw InputError(blank_line_, 1, "empty line");
    if (values_read_ == kMaxValues)
      throw error(0, "more than " + std::to_string(kMaxValues) + " values");
    if (!options_.column) {
      values.push_back(number(record_, 0, ""));
    } else {
      const std::size_t fields = split_record(wanted, header_fields_);
      const auto require = [&](std::size_t field, const std::string &context) {
        if (fields <= field)
          throw error(record_.size(),
                      context + "too few fields, the column is field " + std::to_string(field + 1));
      };
      require(value_field_, value_context_);
      if (options_.index_column) require(label_field_, label_context_);
      if (fields < header_fields_)
        throw error(record_.size(), "too few fields: " + std::to_string(fields) +
                                        " where the header has " + std::to_string(header_fields_));
      const Field &field = fields_[value_field_];
      values.push_back(number(field.text, field.offset, value_context_));
      if (options_.index_column) {
        labels.push_back(fields_[label_field_].text);
        label_bytes += labels.back().size();
      }
    }
    ++values_read_;
  }
  return true;
}
