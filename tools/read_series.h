// Reading a series of floats from text, a block at a time: one number a
// line, or one named column of CSV with a header row.
#ifndef VELTRANE_TOOLS_READ_SERIES_H
#define VELTRANE_TOOLS_READ_SERIES_H

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "file_error.h"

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

// The longest line (or CSV record) read, so that memory stays bounded
// whatever the input; a longer one is bad input. 1 MiB is far beyond any
// row of numbers (the sample's take 40 bytes) and keeps the reader near 1 MB.
constexpr std::size_t kMaxLineBytes = 1 << 20;

// The library takes the length of a series as a 32-bit signed integer.
constexpr std::size_t kMaxValues = 2147483647;

// The most text of index labels one read gathers, so that memory stays
// bounded however long the labels: 65536 labels of up to 128 bytes (a date
// takes 10) still make one read of 65536 values, while labels of 1 MiB would
// otherwise hold 64 GiB.
constexpr std::size_t kMaxLabelBytes = 8 << 20;

struct ReadOptions {
  std::optional<std::string> column;        // CSV with a header row: the values' column
  std::optional<std::string> index_column;  // with column: a column whose text is kept too
  // Told how many values were read so far after each read of the input, and
  // once a second while waiting for more.
  std::function<void(std::size_t values)> progress;
};

// Reads a series from a file. Lines end in LF, CRLF or CR alone; blank lines
// at the end are ignored, elsewhere they are bad input. In CSV, a field in
// double quotes may hold commas, line breaks and "" for a quote; every field
// of every record is checked, picked or not, and every record has as many
// fields as the header. A UTF-8 byte order mark at the start is skipped.
class SeriesReader {
 public:
  // Reads the open file `descriptor`, which stays open.
  SeriesReader(int descriptor, ReadOptions options);

  // Appends the next values, at most `count` of them, to `values` (and the
  // text of their index column to `labels`, fewer values once that text
  // comes to kMaxLabelBytes); false once the input is read to its end.
  // Throws InputError at the first fault, FileError if reading fails.
  bool read(std::size_t count, std::vector<float> &values, std::vector<std::string> &labels);

  // The line being read, for a fault found outside the reader.
  std::size_t line() const { return next_line_; }

 private:
  struct Field {
    std::string text;    // without its quotes, or its surrounding blanks when unquoted
    std::size_t offset;  // where it starts in the record
  };

  bool read_more();
  int get();
  int peek();
  void start();
  bool looks_like_utf16();
  bool next_record();
  std::size_t split_record(std::size_t kept, std::size_t expected);
  void read_header();
  std::size_t find_column(const std::string &name) const;
  std::string header_names() const;
  std::string header_hint();
  InputError error(std::size_t offset, const std::string &message) const;
  float number(std::string_view field, std::size_t offset, const std::string &context);

  int descriptor_;
  ReadOptions options_;
  std::array<char, 1 << 16> buffer_;
  std::size_t at_ = 0, end_ = 0;
  bool file_ended_ = false;  // of the file
  bool started_ = false;
  bool ended_ = false;

  std::string record_;  // the current line, or CSV record, without its line end
  std::size_t record_line_ = 0;
  std::size_t next_line_ = 1;
  std::size_t blank_line_ = 0;  // the first of blank lines not yet known to be at the end
  std::vector<Field> fields_;
  std::size_t fields_used_ = 0;
  std::size_t header_fields_ = 0;
  std::size_t value_field_ = 0, label_field_ = 0;
  std::string value_context_, label_context_;
  std::size_t values_read_ = 0;
};

#endif
