// The host's reader on arbitrary bytes, handed over in pieces of the sizes
// the bytes pick (as a pipe may): one number a line, or CSV with --column and
// with --index-column too. Whenever it accepts the input, its values and
// labels must be those a plain reading of the same bytes (below, written from
// the rules the README states, not from the reader) gives, and their outputs
// those of one whole call; where the plain reading finds bad input, the reader
// must refuse it too. So a row dropped, merged or split is a finding, as much
// as a crash.
//
// Bytes: the mode (1), the columns picked (2), the period (1), the seed of the
// pieces (4), then the file.
#include <sys/socket.h>
#include <unistd.h>
#include <veltrane.h>

#include <cctype>
#include <cmath>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "fuzz.h"
#include "read_series.h"
#include "stream.h"

namespace {

struct Series {
  std::vector<float> values;
  std::vector<std::string> labels;
};

constexpr std::string_view kBlanks = " \t";

std::string_view trim(std::string_view text) {
  const std::size_t first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

// A number as C's strtof reads it, the whole text, which must be in float
// range: no overflow to infinity, no nonzero number read as 0.
std::optional<float> plain_number(std::string_view text) {
  if (text.empty() || std::isspace(static_cast<unsigned char>(text[0]))) return std::nullopt;
  const std::string copy(text);
  char *end = nullptr;
  const float value = std::strtof(copy.c_str(), &end);
  if (end != copy.c_str() + copy.size()) return std::nullopt;
  if (std::isinf(value) && copy.find_first_of("iI") == std::string::npos) return std::nullopt;
  if (value == 0) {
    const bool hex = copy.find_first_of("xX") != std::string::npos;
    const std::string_view mantissa =
        std::string_view(copy).substr(hex ? copy.find_first_of("xX") + 1 : 0);
    const std::string_view digits = mantissa.substr(0, mantissa.find_first_of(hex ? "pP" : "eE"));
    if (digits.find_first_of(hex ? "123456789abcdefABCDEF" : "123456789") != std::string::npos)
      return std::nullopt;
  }
  return value;
}

// Refused as UTF-16: its byte order mark, or ASCII with every other byte 0
// in the first 64 bytes.
bool utf16(std::string_view text) {
  if (text.starts_with("\xFF\xFE") || text.starts_with("\xFE\xFF")) return true;
  const std::string_view start = text.substr(0, 64);
  if (start.size() < 4) return false;
  bool low_zero = true, high_zero = true;
  for (std::size_t i = 0; i + 1 < start.size(); i += 2) {
    low_zero = low_zero && start[i] == '\0' && start[i + 1] != '\0';
    high_zero = high_zero && start[i + 1] == '\0' && start[i] != '\0';
  }
  return low_zero || high_zero;
}

// A line end at text[at], LF, CRLF or CR: its length, 0 if none.
std::size_t line_end(std::string_view text, std::size_t at) {
  if (at >= text.size()) return 0;
  if (text[at] == '\n') return 1;
  if (text[at] == '\r') return at + 1 < text.size() && text[at + 1] == '\n' ? 2 : 1;
  return 0;
}

struct Record {
  std::vector<std::string> fields;  // unquoted, or trimmed
  bool blank = false;               // blanks alone
};

// The records of CSV text, RFC 4180 with blanks around fields and the three
// line ends; nothing where a quote is not closed or text follows one.
std::optional<std::vector<Record>> csv_records(std::string_view text) {
  std::vector<Record> records;
  std::size_t at = 0;
  while (at < text.size()) {
    Record record;
    bool quoted_any = false;
    for (bool more = true; more;) {
      std::size_t first = at;
      while (first < text.size() && (text[first] == ' ' || text[first] == '\t')) ++first;
      std::string field;
      if (first < text.size() && text[first] == '"') {
        quoted_any = true;
        std::size_t i = first + 1;
        for (;; ++i) {
          if (i == text.size()) return std::nullopt;
          if (text[i] == '"') {
            if (i + 1 < text.size() && text[i + 1] == '"') {
              field += '"';
              ++i;
              continue;
            }
            break;
          }
          field += text[i];
        }
        at = i + 1;
        while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
        if (at < text.size() && text[at] != ',' && line_end(text, at) == 0) return std::nullopt;
      } else {
        std::size_t end = at;
        while (end < text.size() && text[end] != ',' && line_end(text, end) == 0) ++end;
        field = trim(text.substr(at, end - at));
        at = end;
      }
      record.fields.push_back(field);
      if (at < text.size() && text[at] == ',') {
        ++at;
      } else {
        at += line_end(text, at);
        more = false;
      }
    }
    record.blank = !quoted_any && record.fields.size() == 1 && record.fields[0].empty();
    records.push_back(std::move(record));
  }
  return records;
}

// What to read: the mode, and with CSV the names of the picked columns.
struct Reading {
  std::optional<std::string> column, index_column;
};

// The series the bytes hold, read plainly; nothing where they are bad input.
std::optional<Series> plain_read(std::string_view text, std::uint8_t mode, std::uint16_t picks,
                                 Reading &reading) {
  if (utf16(text)) return std::nullopt;
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  std::vector<Record> records;
  if (mode == 0) {
    for (std::size_t at = 0; at < text.size();) {
      std::size_t end = at;
      while (end < text.size() && line_end(text, end) == 0) ++end;
      Record record;
      record.fields.emplace_back(text.substr(at, end - at));
      record.blank = trim(record.fields[0]).empty();
      records.push_back(std::move(record));
      at = end + line_end(text, end);
    }
  } else {
    std::optional<std::vector<Record>> csv = csv_records(text);
    if (!csv || csv->empty()) return std::nullopt;  // no header
    records = std::move(*csv);
    const std::vector<std::string> header = records.front().fields;
    records.erase(records.begin());
    reading.column = header[(picks & 0xFF) % header.size()];
    if (mode == 2) reading.index_column = header[(picks >> 8) % header.size()];
    for (const std::optional<std::string> &name : {reading.column, reading.index_column})
      if (name && std::count(header.begin(), header.end(), *name) != 1) return std::nullopt;
  }
  const auto field_of = [&](const std::string &name, const std::vector<std::string> &header) {
    return static_cast<std::size_t>(std::find(header.begin(), header.end(), name) - header.begin());
  };
  std::vector<std::string> header;
  if (mode != 0) header = csv_records(text)->front().fields;
  // Blank lines at the end are ignored, elsewhere bad input.
  while (!records.empty() && records.back().blank) records.pop_back();
  Series series;
  for (const Record &record : records) {
    if (record.blank) return std::nullopt;
    if (mode != 0 && record.fields.size() != header.size()) return std::nullopt;
    const std::string &value = record.fields[mode == 0 ? 0 : field_of(*reading.column, header)];
    const std::optional<float> number = plain_number(trim(value));
    if (!number) return std::nullopt;
    series.values.push_back(*number);
    if (mode == 2) series.labels.push_back(record.fields[field_of(*reading.index_column, header)]);
  }
  return series;
}

bool same_values(const std::vector<float> &a, const std::vector<float> &b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const bool both_nan = std::isnan(a[i]) && std::isnan(b[i]);  // whatever their payload
    if (!both_nan && std::bit_cast<std::uint32_t>(a[i]) != std::bit_cast<std::uint32_t>(b[i]))
      return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  Bytes bytes(data, size);
  const std::uint8_t mode = bytes.next<std::uint8_t>() % 3;
  const auto picks = bytes.next<std::uint16_t>();
  const std::int32_t period = 1 + bytes.next<std::uint8_t>() % 8;
  std::minstd_rand pieces(bytes.next<std::uint32_t>());
  const std::string_view text(reinterpret_cast<const char *>(bytes.rest().data()),
                              bytes.rest().size());
  Reading reading;
  const std::optional<Series> plain = plain_read(text, mode, picks, reading);
  if (mode != 0 && !reading.column) return 0;  // no header to pick a column from

  // The file in pieces, each a read of its own: a socket of packets keeps
  // their bounds, as a pipe fed slowly would. At most 64 pieces, which the
  // socket's buffer holds.
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_SEQPACKET, 0, ends) != 0) std::abort();
  for (std::size_t at = 0, piece = 0; at < text.size(); ++piece) {
    const std::size_t length =
        piece == 63 ? text.size() - at : std::min<std::size_t>(1 + pieces() % 200, text.size() - at);
    if (write(ends[1], text.data() + at, length) != static_cast<ssize_t>(length)) std::abort();
    at += length;
  }
  close(ends[1]);

  SeriesReader reader(ends[0], {reading.column, reading.index_column, {}});
  Series read;
  StreamedVeltrane stream(period);
  std::vector<float> streamed;
  bool accepted = true;
  try {
    for (bool more = true; more;) {
      const std::size_t before = read.values.size();
      more = reader.read(1 + pieces() % 40, read.values, read.labels);
      const std::span<const float> outputs =
          stream.compute(std::span<const float>(read.values).subspan(before));
      streamed.insert(streamed.end(), outputs.begin(), outputs.end());
    }
  } catch (const InputError &error) {
    accepted = false;
    if (error.line() < 1 || error.column() < 1) std::abort();
  }
  close(ends[0]);

  if (accepted != plain.has_value()) {
    std::fprintf(stderr, "the reader %s what the plain reading %s\n",
                 accepted ? "accepted" : "refused", accepted ? "refuses" : "accepts");
    std::abort();
  }
  if (!accepted) return 0;
  if (!same_values(read.values, plain->values) || read.labels != plain->labels) {
    std::fprintf(stderr, "the reader read %zu values, the plain reading %zu\n", read.values.size(),
                 plain->values.size());
    std::abort();
  }
  std::vector<float> whole(plain->values.size());
  Veltrane(plain->values.data(), period, static_cast<std::int32_t>(whole.size()), whole.data());
  require_same_bits("streamed from the reader", streamed, whole);
  return 0;
}
