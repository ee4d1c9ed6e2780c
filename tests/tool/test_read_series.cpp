// The reader: a line end and a byte order mark split between two reads of
// the file, and a bounded mutation fuzz: whatever the bytes, it gives a
// series or one InputError at a real place whose message holds no raw
// control byte.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "read_series.h"
#include "text.h"

namespace {

struct Read {
  std::vector<float> values;
  std::vector<std::string> labels;
};

// All of `text` read through the reader, a few values at a time.
Read read_all(std::string text, const ReadOptions &options) {
  const std::unique_ptr<std::FILE, int (*)(std::FILE *)> file(std::tmpfile(), std::fclose);
  if (!file || std::fwrite(text.data(), 1, text.size(), file.get()) != text.size() ||
      std::fflush(file.get()) != 0 || std::fseek(file.get(), 0, SEEK_SET) != 0)
    throw std::runtime_error("cannot write a temporary file");
  SeriesReader reader(fileno(file.get()), options);
  Read read;
  while (reader.read(1000, read.values, read.labels)) {
  }
  return read;
}

// The reader takes the file 64 KiB at a time; here a CRLF falls across the
// first boundary, and must end one line, not two.
TEST(ReadSeries, LineEndAcrossReads) {
  std::string text = "333\r\n";
  while (text.size() < 70000) text += "1\r\n";
  ASSERT_EQ(text.substr(65535, 2), "\r\n");
  const Read read = read_all(text, {});
  EXPECT_EQ(read.values.size(), 1 + (text.size() - 5) / 3);
}

// A pipe may hand the start over a byte at a time: a byte order mark, of
// UTF-8 or of UTF-16, is told all the same. (A socket of packets keeps the
// bounds of each write, so each is a read of its own.)
TEST(ReadSeries, StartAcrossReads) {
  const auto read_pieces = [](const std::vector<std::string> &pieces, const ReadOptions &options) {
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET, 0, ends) != 0) throw std::runtime_error("no socket");
    for (const std::string &piece : pieces)
      if (write(ends[1], piece.data(), piece.size()) != static_cast<ssize_t>(piece.size()))
        throw std::runtime_error("cannot write to the socket");
    close(ends[1]);
    SeriesReader reader(ends[0], options);
    Read read;
    try {
      while (reader.read(1000, read.values, read.labels)) {
      }
    } catch (...) {
      close(ends[0]);
      throw;
    }
    close(ends[0]);
    return read;
  };
  const Read read = read_pieces({"\xEF", "\xBB", "\xBF", "day,DAX\n", "1,2.5\n"}, {"DAX", "day", {}});
  EXPECT_EQ(read.values, std::vector<float>{2.5f});
  EXPECT_EQ(read.labels, std::vector<std::string>{"1"});
  using namespace std::string_literals;
  EXPECT_THROW(read_pieces({"\xFF", "\xFE", "1\0\n\0"s}, {}), InputError);
}

bool safe_to_show(const std::string &message) {
  for (std::size_t i = 0; i < message.size();) {
    const auto byte = static_cast<unsigned char>(message[i]);
    const std::size_t length = utf8_length(message, i);
    if (length == 0 || byte < 0x20 || byte == 0x7F) return false;
    i += length;
  }
  return true;
}

std::string sample_start() {
  std::ifstream file(VELTRANE_SAMPLE_CSV, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(file)), {});
  return text.substr(0, 4000);  // about 100 rows
}

// Mutations of the sample: bytes replaced, put in and taken out, biased
// towards those the reader treats specially.
TEST(ReadSeries, MutationFuzz) {
  const std::string base = sample_start();
  ASSERT_GT(base.size(), 1000u);
  using namespace std::string_literals;
  const std::string special = "\r\n\",+-.e \t\0\xff\xc3\xa4\x1b"s;  // with its NUL
  ASSERT_EQ(special.size(), 15u);
  std::mt19937 random(2026);
  const auto pick = [&](std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(random);
  };
  const std::vector<ReadOptions> modes{{"DAX", "day", {}}, {"SMI", std::nullopt, {}}, {}};
  std::size_t failures = 0;
  for (int round = 0; round < 3000; ++round) {
    std::string text = base;
    for (std::size_t edits = 1 + pick(4); edits > 0; --edits) {
      const char byte = pick(2) ? special[pick(special.size())] : static_cast<char>(pick(256));
      const std::size_t at = pick(text.size());
      switch (pick(3)) {
        case 0:
          text[at] = byte;
          break;
        case 1:
          text.insert(at, 1, byte);
          break;
        default:
          text.erase(at, 1 + pick(8));
      }
    }
    for (const ReadOptions &mode : modes) {
      try {
        read_all(text, mode);
      } catch (const InputError &error) {
        ++failures;
        ASSERT_GE(error.line(), 1u);
        ASSERT_GE(error.column(), 1u);
        ASSERT_TRUE(safe_to_show(error.what())) << error.what();
      }
    }
  }
  EXPECT_GT(failures, 0u);  // the mutations do reach the reader's errors
}

}  // namespace
