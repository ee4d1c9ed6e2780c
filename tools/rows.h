// The rows of the output: each element's index (or the text of its index
// column), input and value, as CSV or as a right-aligned table, written a
// block at a time.
#ifndef VELTRANE_TOOLS_ROWS_H
#define VELTRANE_TOOLS_ROWS_H

#include <cstdio>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

// Standard output could not be written, with the reason.
class OutputError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Whether `value` is the library's no-value marker, by its bits.
bool is_no_value(float value);

// The shortest form that reads back as the same float; "nan" for any NaN.
std::string format_float(float value);

class RowWriter {
 public:
  // `index_name` heads the first column: "index", or the index column's name.
  RowWriter(std::FILE *out, bool table, std::string index_name);

  // The next rows; `labels` is empty for numbered rows. `last` says that no
  // rows follow. A table's columns are as wide as the first block's rows
  // need, and for a longer table as wide as any number can be; a later label
  // wider than its column is cut, ending in "~". Throws OutputError.
  void write(std::span<const float> inputs, std::span<const float> values,
             std::span<const std::string> labels, bool last);

  // Writes out every row so far; throws OutputError if any of it failed.
  void flush();

  std::size_t rows() const { return rows_; }

 private:
  void begin_table(std::span<const float> inputs, std::span<const float> values,
                   std::span<const std::string> labels, bool last);
  void add(std::string_view index, std::string_view input, std::string_view value);
  void write_buffer();

  std::FILE *out_;
  bool table_;
  std::string index_name_;
  bool started_ = false;
  std::size_t widths_[3] = {};
  std::size_t rows_ = 0;
  std::string buffer_;
};

#endif
