// veltrane: reads a series, runs the library over it and writes each
// element with its value, as CSV or as a table.
#include <veltrane.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iomanip>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "chart.h"
#include "read_series.h"

namespace {

constexpr std::string_view usage =
    "usage: veltrane --period N [--column NAME] [--format csv|table] [--chart FILE.svg]\n"
    "                [--progress] [FILE]\n";

constexpr std::string_view help =
    "\n"
    "Writes, for each element of a series, the negated position-weighted centroid\n"
    "of the trailing window of N elements ending there. The series is read from\n"
    "FILE, or from standard input when FILE is - or absent.\n"
    "\n"
    "  --period N      the window length, a 32-bit signed integer. The first N-1\n"
    "                  elements have no value, nor has any when N < 1 or N is\n"
    "                  more than the number of elements, nor has a window whose\n"
    "                  sum is 0 or NaN.\n"
    "  --column NAME   the input is CSV with a header row: take the column NAME.\n"
    "                  Without it, the input is one number a line.\n"
    "  --format csv    CSV with the header index,input,value, where no value is\n"
    "                  an empty field (the default).\n"
    "  --format table  a right-aligned table, where no value is shown as -.\n"
    "  --chart FILE.svg\n"
    "                  also draw the series above its values in an SVG file,\n"
    "                  with a gap wherever either has no value or is NaN or\n"
    "                  infinite (an input equal to the no-value marker too).\n"
    "  --progress      report each step on standard error.\n"
    "  --help          show this help.\n"
    "\n"
    "Numbers may also be nan, inf or -inf. Results go to standard output, the\n"
    "progress and errors to standard error. Bad input is reported as\n"
    "FILE:LINE:COLUMN and nothing is written.\n"
    "\n"
    "Exit status: 0 done; 1 bad input, or a file that cannot be read or written\n"
    "(after bad input or an unwritable chart, standard output stays empty);\n"
    "2 bad usage.\n"
    "\n"
    "Example: the DAX column of a CSV file with a window of 10, as a table and\n"
    "as a chart:\n"
    "  veltrane --period 10 --column DAX --format table --chart dax.svg prices.csv\n";

struct Options {
  std::int32_t period = 0;
  std::optional<std::string> column;
  bool table = false;
  std::optional<std::string> chart;
  bool progress = false;
  std::string file = "-";
};

class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A file that cannot be read, with the reason.
class FileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

std::int32_t parse_period(const std::string &text) {
  std::int32_t period = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), period);
  if (error == std::errc::invalid_argument || end != text.data() + text.size())
    throw UsageError("--period takes an integer, not \"" + text + "\"");
  if (error == std::errc::result_out_of_range)
    throw UsageError("--period " + text + " is out of the 32-bit signed range");
  return period;
}

// The options, or nothing when help is asked for.
std::optional<Options> parse_arguments(int argc, char **argv) {
  Options options;
  std::optional<std::int32_t> period;
  bool have_file = false;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    const auto value = [&]() -> std::string {
      if (i + 1 == argc) throw UsageError(argument + " needs a value");
      return argv[++i];
    };
    if (argument == "--help") {
      return std::nullopt;
    } else if (argument == "--period") {
      period = parse_period(value());
    } else if (argument == "--column") {
      options.column = value();
    } else if (argument == "--format") {
      const std::string format = value();
      if (format != "csv" && format != "table")
        throw UsageError("--format is csv or table, not \"" + format + "\"");
      options.table = format == "table";
    } else if (argument == "--chart") {
      options.chart = value();
    } else if (argument == "--progress") {
      options.progress = true;
    } else if (argument.starts_with('-') && argument != "-") {
      throw UsageError("unknown option " + argument);
    } else if (have_file) {
      throw UsageError("more than one FILE");
    } else {
      options.file = argument;
      have_file = true;
    }
  }
  if (!period) throw UsageError("--period is required");
  options.period = *period;
  return options;
}

// All of a file, or of standard input for "-".
std::string read_file(const std::string &path) {
  std::FILE *file = path == "-" ? stdin : std::fopen(path.c_str(), "rb");
  if (!file) throw FileError(std::strerror(errno));
  std::string text;
  std::array<char, 1 << 16> buffer;
  while (const std::size_t count = std::fread(buffer.data(), 1, buffer.size(), file))
    text.append(buffer.data(), count);
  const int failure = std::ferror(file) ? errno : 0;
  if (file != stdin) std::fclose(file);
  if (failure) throw FileError(std::strerror(failure));
  return text;
}

// Writes all of `text` to a new or emptied file.
void write_file(const std::string &path, std::string_view text) {
  std::FILE *file = std::fopen(path.c_str(), "wb");
  if (!file) throw FileError(std::strerror(errno));
  const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  const int write_error = errno;
  if (std::fclose(file) != 0 || !written)
    throw FileError(std::strerror(written ? errno : write_error));
}

// The chart's title: what was read, and the window.
std::string chart_title(const Options &options, const std::string &name) {
  return (options.column ? *options.column + " in " : std::string()) + name + ", period " +
         std::to_string(options.period);
}

// The shortest form that reads back as the same float.
std::string format_float(float value) {
  if (std::isnan(value)) return "nan";  // to_chars would also show a NaN's sign
  std::array<char, 32> buffer;
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
  return std::string(buffer.data(), result.ptr);
}

bool is_no_value(float value) {
  return std::bit_cast<std::uint32_t>(value) == VELTRANE_NO_VALUE_BITS;
}

using Row = std::array<std::string, 3>;

// The header, then index, input and value of every element, `no_value`
// standing for the marker.
std::vector<Row> make_rows(const std::vector<float> &series, const std::vector<float> &values,
                           const std::string &no_value) {
  std::vector<Row> rows{{"index", "input", "value"}};
  rows.reserve(series.size() + 1);
  for (std::size_t i = 0; i < series.size(); ++i)
    rows.push_back({std::to_string(i), format_float(series[i]),
                    is_no_value(values[i]) ? no_value : format_float(values[i])});
  return rows;
}

void write_csv(const std::vector<Row> &rows) {
  for (const Row &row : rows) std::cout << row[0] << ',' << row[1] << ',' << row[2] << '\n';
}

void write_table(const std::vector<Row> &rows) {
  std::array<std::size_t, 3> widths{};
  for (const Row &row : rows)
    for (std::size_t column = 0; column < row.size(); ++column)
      widths[column] = std::max(widths[column], row[column].size());
  for (const Row &row : rows) {
    for (std::size_t column = 0; column < row.size(); ++column)
      std::cout << (column == 0 ? "" : "  ") << std::setw(static_cast<int>(widths[column]))
                << row[column];
    std::cout << '\n';
  }
}

}  // namespace

int main(int argc, char **argv) {
  std::optional<Options> options;
  try {
    options = parse_arguments(argc, argv);
  } catch (const UsageError &error) {
    std::cerr << "veltrane: " << error.what() << '\n'
              << usage << "Try 'veltrane --help' for more.\n";
    return 2;
  }
  if (!options) {
    std::cout << usage << help << std::flush;
    return std::cout ? 0 : 1;
  }

  // Everything is read and checked before anything is written, so bad input
  // writes nothing at all.
  const std::string name = options->file == "-" ? "<stdin>" : options->file;
  std::vector<float> series;
  try {
    series = read_series(read_file(options->file), options->column);
  } catch (const FileError &error) {
    std::cerr << "veltrane: " << name << ": " << error.what() << '\n';
    return 1;
  } catch (const InputError &error) {
    std::cerr << "veltrane: " << name << ':' << error.line() << ':' << error.column() << ": "
              << error.what() << '\n';
    return 1;
  }

  const auto progress = [&](const std::string &step) {
    if (options->progress) std::cerr << "veltrane: " << step << '\n';
  };
  progress("read " + std::to_string(series.size()) + " values from " + name);

  std::vector<float> values(series.size());
  Veltrane(series.data(), options->period, static_cast<std::int32_t>(series.size()), values.data());
  progress("computed with period " + std::to_string(options->period) + ", " +
           std::to_string(std::ranges::count_if(values, is_no_value)) + " without a value");

  if (options->chart) {
    const std::string svg =
        svg_chart(chart_title(*options, name), {options->column.value_or("input"), series},
                  {"value", values});
    try {
      write_file(*options->chart, svg);
    } catch (const FileError &error) {
      std::cerr << "veltrane: " << *options->chart << ": " << error.what() << '\n';
      return 1;
    }
    progress("wrote the chart to " + *options->chart);
  }

  const std::vector<Row> rows = make_rows(series, values, options->table ? "-" : "");
  if (options->table)
    write_table(rows);
  else
    write_csv(rows);
  std::cout << std::flush;
  if (!std::cout) {
    std::cerr << "veltrane: cannot write the output\n";
    return 1;
  }
  progress("wrote " + std::to_string(series.size()) + " rows to standard output");
  return 0;
}
