// veltrane: reads a series, runs the library over it and writes each
// element with its value, as CSV or as a table; a block at a time, so that
// memory follows the period and not the length of the series.
#include <fcntl.h>
#include <getopt.h>
#include <unistd.h>
#include <veltrane.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "chart.h"
#include "read_series.h"
#include "replace_file.h"
#include "rows.h"
#include "stream.h"
#include "text.h"

namespace {

constexpr std::string_view usage = "Usage: veltrane --period N [OPTION]... [FILE]\n";

constexpr std::string_view help_text =
    "Writes, for each element of a series, the negated position-weighted centroid\n"
    "of the trailing window of N elements ending there. The series is read from\n"
    "FILE, or from standard input when FILE is - or absent.\n"
    "\n"
    "Options:\n"
    "  -p, --period N           the window length, a 32-bit signed integer. The\n"
    "                           first N-1 elements have no value, nor has any when\n"
    "                           N < 1 or N is more than the number of elements, nor\n"
    "                           has a window whose sum is 0 or NaN.\n"
    "  -c, --column NAME        the input is CSV with a header row: take the column\n"
    "                           NAME. Without it, the input is one number a line.\n"
    "  -i, --index-column NAME  with --column: write the text of the column NAME (a\n"
    "                           date, say) as each row's first field in place of\n"
    "                           its index, and label the chart's index axis with it.\n"
    "  -f, --format csv         CSV with the header index,input,value, where no\n"
    "                           value is an empty field (the default).\n"
    "  -f, --format table       a right-aligned table, where no value is shown as -.\n"
    "                           A label wider than those of the first block of rows\n"
    "                           is cut to fit, ending in ~, so that every row stays\n"
    "                           aligned.\n"
    "  --chart FILE.svg         also draw the series above its values in an SVG\n"
    "                           file, with a gap wherever either has no value or is\n"
    "                           NaN or infinite (an input equal to the no-value\n"
    "                           marker too). The file is replaced only once it is\n"
    "                           complete.\n"
    "  --progress               report each step on standard error.\n"
    "  -h, --help               show this help and exit.\n"
    "  --version                show the version and exit.\n"
    "  --                       end the options: what follows is FILE.\n"
    "\n"
    "Options take their value as --period 10, --period=10, -p 10 or -p10; each\n"
    "may be given once. --progress, --help and --version take no value.\n"
    "\n"
    "Input: numbers as C reads them (a leading + too), hexadecimal as printf's %a\n"
    "writes it (0x1.8p1), nan, inf and -inf. A number beyond float range is bad\n"
    "input, more likely a wrong column than a price: one a float would hold as\n"
    "infinity (a magnitude of 2^128-2^103, about 3.4028236e38, or more) or as 0\n"
    "though it is not 0 (2^-150, about 7.0e-46, or less: half the smallest float\n"
    "above 0). Lines end in LF, CRLF or CR alone. Blank lines at the end are\n"
    "ignored; a blank line elsewhere is bad input. In CSV, every record has the\n"
    "header's number of fields, and a field in double quotes may hold commas,\n"
    "line breaks and \"\" for a quote. A UTF-8 byte order mark is skipped; UTF-16\n"
    "text is refused. A line may be at most 1048576 bytes long, and a series at\n"
    "most 2147483647 elements.\n"
    "\n"
    "Output: results go to standard output a block of 65536 rows at a time (of\n"
    "N-1 when that is more; with --index-column, a block also ends once its\n"
    "labels hold 8 MiB); progress and errors go to standard error. Bad input is\n"
    "reported as FILE:LINE:COLUMN; the rows of every block before the one it\n"
    "falls in are written, none of its own (so none for bad input in the first\n"
    "65536 values).\n"
    "\n"
    "Exit status:\n"
    "  0  done.\n"
    "  1  bad input, too little memory, or a file or standard output that cannot\n"
    "     be read or written.\n"
    "  2  bad usage.\n"
    "\n"
    "Examples:\n"
    "The DAX column of a CSV file with a window of 10, as a table and as a chart.\n"
    "  veltrane --period 10 -c DAX -f table --chart dax.svg prices.csv\n";

// How many elements are read, computed and written at a time, at the least.
// Measured on 10^7 lines: blocks of 2^10 to 2^20 take the same time (about
// 1.4 s, within noise), and 2^16 keeps the whole run near 5 MB (2^20: 20 MB)
// while a file of up to 65536 values is still checked whole before any row
// is written.
constexpr std::size_t kBlock = 1 << 16;

struct Options {
  std::int32_t period = 0;
  std::optional<std::string> column;
  std::optional<std::string> index_column;
  bool table = false;
  std::optional<std::string> chart;
  bool progress = false;
  std::string file = "-";
};

class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

std::int32_t parse_period(const std::string &text) {
  std::int32_t period = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), period);
  if (error == std::errc::invalid_argument || end != text.data() + text.size())
    throw UsageError("--period takes an integer, not " + in_quotes(text));
  if (error == std::errc::result_out_of_range)
    throw UsageError("--period " + shown(text) + " is out of the 32-bit signed range");
  return period;
}

// A file's name for a message; an empty one in quotes, as it would show as
// nothing.
std::string file_name(const std::string &path) {
  return path.empty() ? in_quotes(path) : shown(path, 200);
}

enum class Request { run, help, version };

// The options, for getopt_long; each long option's short name, or a code
// of its own past any byte, is what getopt_long returns for it.
enum : int { kChart = 256, kProgress, kVersion };
constexpr option kOptions[] = {
    {"period", required_argument, nullptr, 'p'},
    {"column", required_argument, nullptr, 'c'},
    {"index-column", required_argument, nullptr, 'i'},
    {"format", required_argument, nullptr, 'f'},
    {"chart", required_argument, nullptr, kChart},
    {"progress", no_argument, nullptr, kProgress},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, kVersion},
    {nullptr, 0, nullptr, 0},
};
// ':' first: a missing value is told apart from an unknown option.
constexpr char kShortOptions[] = ":p:c:i:f:h";

const option *option_of(int code) {
  const option *found = kOptions;
  while (found->name && found->val != code) ++found;
  return found->name ? found : nullptr;
}

// What is wrong with the option getopt_long stopped at; `optopt` names it,
// but for a long option it does not know.
std::string refusal(int code, char **argv) {
  if (const option *known = option_of(optopt))
    return std::string("--") + known->name + (code == ':' ? " needs a value" : " takes no value");
  if (optopt != 0) return "unknown option -" + shown(std::string(1, static_cast<char>(optopt)));
  const std::string_view argument = argv[optind - 1];
  const std::string name(argument.substr(0, argument.find('=')));
  std::string named;
  for (const option *candidate = kOptions; candidate->name; ++candidate)
    if (std::string_view(candidate->name).starts_with(name.substr(2)))
      named += std::string(named.empty() ? "" : ", ") + "--" + candidate->name;
  if (named.empty()) return "unknown option " + shown(name);
  return "option " + shown(name) + " is ambiguous (" + named + ")";
}

// The options from the command line; throws UsageError.
Request parse_arguments(int argc, char **argv, Options &options) {
  bool help = false, version = false;
  std::optional<std::string> period, format;
  std::vector<int> given;  // the options seen so far
  opterr = 0;              // the messages are this program's own
  for (int code; (code = getopt_long(argc, argv, kShortOptions, kOptions, nullptr)) != -1;) {
    if (code == '?' || code == ':') throw UsageError(refusal(code, argv));
    const option *named = option_of(code);
    if (std::ranges::find(given, code) != given.end())
      throw UsageError(std::string("--") + named->name + " may be given only once");
    given.push_back(code);
    // --column= is most likely a value forgotten, not an empty name.
    const std::string_view argument = argv[optind - 1];
    if (optarg && *optarg == '\0' && argument.starts_with("--") && argument.ends_with('='))
      throw UsageError(std::string("--") + named->name + " needs a value");
    switch (code) {
      case 'p':
        period = optarg;
        break;
      case 'c':
        options.column = optarg;
        break;
      case 'i':
        options.index_column = optarg;
        break;
      case 'f':
        format = optarg;
        break;
      case kChart:
        options.chart = optarg;
        break;
      case kProgress:
        options.progress = true;
        break;
      case 'h':
        help = true;
        break;
      case kVersion:
        version = true;
        break;
    }
  }
  // getopt_long has moved every operand to the end, those after -- too.
  if (argc - optind > 1) throw UsageError("more than one FILE");
  if (optind < argc) options.file = argv[optind];
  if (help) return Request::help;
  if (version) return Request::version;
  if (!period) throw UsageError("--period is required");
  options.period = parse_period(*period);
  if (format && *format != "csv" && *format != "table")
    throw UsageError("--format is csv or table, not " + in_quotes(*format));
  options.table = format == "table";
  if (options.index_column && !options.column)
    throw UsageError("--index-column needs --column: it names a column of CSV input");
  // Rows appended to the input would be read again as input.
  if (is_standard_output(options.file))
    throw UsageError(
        (options.file == "-" ? std::string("standard input") : file_name(options.file)) +
        " is the file standard output writes to");
  if (options.chart && *options.chart == "-")
    throw UsageError("--chart takes the name of a file: standard output is for the rows");
  if (options.chart && same_file(*options.chart, options.file))
    throw UsageError("--chart " + file_name(*options.chart) + " names the input file");
  // Renamed over it, the chart would take the place of the rows.
  if (options.chart && is_standard_output(*options.chart))
    throw UsageError("--chart " + file_name(*options.chart) +
                     " names the file standard output writes to");
  return Request::run;
}

// Writes text to standard output, which must take all of it.
int print(std::string_view text) {
  if (std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0)
    return 0;
  std::fprintf(stderr, "veltrane: standard output: %s\n", std::strerror(errno));
  return 1;
}

// The chart's title: what was read, and the window.
std::string chart_title(const Options &options, const std::string &name) {
  return (options.column ? *options.column + " in " : std::string()) + name + ", period " +
         std::to_string(options.period);
}

void fail(const std::string &message) { std::cerr << "veltrane: " << message << '\n'; }

// A standard stream that was closed is opened on /dev/null the other way
// round, so that using it still fails: else the first file opened would take
// its descriptor, and the rows meant for standard output would go into the
// chart.
void keep_standard_descriptors() {
  for (const int descriptor : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
    if (fcntl(descriptor, F_GETFD) < 0 && errno == EBADF &&
        open("/dev/null", descriptor == STDIN_FILENO ? O_WRONLY : O_RDONLY) != descriptor)
      std::_Exit(1);
}

// The program once it has the memory to start.
int run(int argc, char **argv) {
  Options options;
  try {
    switch (parse_arguments(argc, argv, options)) {
      case Request::help:
        return print(std::string(usage) + '\n' + std::string(help_text));
      case Request::version:
        return print("veltrane " VELTRANE_VERSION "\n");
      case Request::run:
        break;
    }
  } catch (const UsageError &error) {
    std::cerr << "veltrane: " << error.what() << '\n'
              << usage << "Try 'veltrane --help' for more.\n";
    return 2;
  }

  const std::string name = options.file == "-" ? "<stdin>" : file_name(options.file);
  const int input = options.file == "-" ? STDIN_FILENO : open(options.file.c_str(), O_RDONLY);
  if (input < 0) {
    fail(name + ": " + std::strerror(errno));
    return 1;
  }
  std::optional<ReplacingFile> chart_file;
  const std::string chart_name = options.chart ? file_name(*options.chart) : "";
  if (options.chart) {
    try {
      chart_file.emplace(*options.chart);
    } catch (const FileError &error) {
      fail(chart_name + ": " + error.what());
      return 1;
    }
  }

  const auto progress = [&](const std::string &step) {
    if (options.progress) fail(step);
  };
  // While reading, told at most once a second.
  using Clock = std::chrono::steady_clock;
  Clock::time_point last_told = Clock::now();
  ReadOptions read_options{options.column, options.index_column, {}};
  if (options.progress)
    read_options.progress = [&](std::size_t values) {
      if (Clock::now() - last_told < std::chrono::seconds(1)) return;
      last_told = Clock::now();
      progress("read " + std::to_string(values) + " values so far");
    };

  // A block takes the period - 1 elements before it along, so blocks no
  // shorter than that keep the extra work below the block's own.
  const std::size_t block =
      std::max(kBlock, static_cast<std::size_t>(std::max(options.period, 1) - 1));
  SeriesReader reader(input, std::move(read_options));
  StreamedVeltrane stream(options.period);
  const std::string index_name = options.index_column.value_or("index");
  RowWriter rows(stdout, options.table, index_name);
  ChunkedFloats chart_inputs, chart_values;
  TickLabels tick_labels;
  std::size_t without_value = 0;
  try {
    std::vector<float> values;
    std::vector<std::string> labels;
    for (bool more = true; more;) {
      values.clear();
      labels.clear();
      more = reader.read(block, values, labels);
      const std::span<const float> outputs = stream.compute(values);
      without_value += static_cast<std::size_t>(std::ranges::count_if(outputs, is_no_value));
      rows.write(values, outputs, labels, !more);
      // Out before the next block is read: bad input there leaves every row
      // before its block written.
      rows.flush();
      if (more) {
        last_told = Clock::now();
        progress("wrote " + std::to_string(rows.rows()) + " rows so far");
      }
      if (chart_file) {
        chart_inputs.append(values);
        chart_values.append(outputs);
        for (const std::string &label : labels) tick_labels.add(label);
      }
    }
  } catch (const InputError &error) {
    fail(name + ':' + std::to_string(error.line()) + ':' + std::to_string(error.column()) + ": " +
         error.what());
    return 1;
  } catch (const FileError &error) {
    fail(name + ": " + error.what());
    return 1;
  } catch (const OutputError &error) {
    fail(std::string("standard output: ") + error.what());
    return 1;
  } catch (const std::bad_alloc &) {
    std::fprintf(stderr, "veltrane: %s:%zu: out of memory\n", name.c_str(), reader.line());
    return 1;
  }
  if (input != STDIN_FILENO) close(input);
  progress("read " + std::to_string(rows.rows()) + " values from " + name);
  progress("computed with period " + std::to_string(options.period) + ", " +
           std::to_string(without_value) + " without a value");
  progress("wrote " + std::to_string(rows.rows()) + " rows to standard output");

  if (chart_file) {
    try {
      const std::string lower = "centroid at period " + std::to_string(options.period);
      const std::string svg = svg_chart(
          chart_title(options, name), {options.column.value_or("input"), chart_inputs},
          {lower, chart_values}, {index_name, options.index_column ? &tick_labels : nullptr});
      chart_file->commit(svg);
    } catch (const FileError &error) {
      fail(chart_name + ": " + error.what());
      return 1;
    } catch (const std::bad_alloc &) {
      fail(chart_name + ": out of memory");
      return 1;
    }
    progress("wrote the chart to " + chart_name);
  }
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  keep_standard_descriptors();
  // A closed pipe or a file size limit is reported as an error of its own,
  // not met by a silent stop.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
  // With no memory to spare even an exception cannot be made, so that the
  // first allocation to fail would abort. The first small allocation grows
  // the heap by 128 KiB more than it asks (glibc's M_TOP_PAD), room that the
  // small allocations of a short series and of an exception then take:
  // asked for here, it costs nothing a run would not take anyway.
  void *heap = std::malloc(1024);
  if (!heap) {
    std::fputs("veltrane: out of memory\n", stderr);
    return 1;
  }
  std::free(heap);
  try {
    return run(argc, argv);
  } catch (const std::bad_alloc &) {
    std::fputs("veltrane: out of memory\n", stderr);
    return 1;
  }
}
