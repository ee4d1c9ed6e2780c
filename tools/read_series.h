// Reading a series of floats from text: one number a line, or one named
// column of CSV with a header row.
#ifndef VELTRANE_TOOLS_READ_SERIES_H
#define VELTRANE_TOOLS_READ_SERIES_H

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// A fault in the input text and where it is, for a compiler-style message.
class InputError : public std::runtime_error {
 public:
  InputError(std::size_t line, std::size_t column, const std::string &message)
      : std::runtime_error(message), line_(line), column_(column) {}
  std::size_t line() const { return line_; }      // 1-based
  std::size_t column() const { return column_; }  // 1-based, in characters
 private:
  std::size_t line_;
  std::size_t column_;
};

// The numbers of text: one a line, or, given a column name, the column of
// CSV text whose header is that name. Lines end in LF or CRLF. Throws
// InputError at the first fault, so a series is only ever returned whole.
std::vector<float> read_series(std::string_view text, const std::optional<std::string> &column);

#endif
