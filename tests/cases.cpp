#include "cases.h"

#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "bits.h"

extern const char kCasesText[];

namespace {

[[noreturn]] void bad_line(int number, const std::string &why) {
  throw std::runtime_error("tests/cases.txt:" + std::to_string(number) + ": " + why);
}

// One `|`-separated field of bit patterns in hexadecimal.
std::vector<std::uint32_t> read_bits(std::istringstream &line, int number) {
  std::vector<std::uint32_t> result;
  std::string word;
  while (line >> word && word != "|") {
    char *end = nullptr;
    const unsigned long value = std::strtoul(word.c_str(), &end, 16);
    if (word.size() != 8 || *end != '\0') bad_line(number, "not a bit pattern: " + word);
    result.push_back(static_cast<std::uint32_t>(value));
  }
  return result;
}

std::vector<Case> read_cases() {
  std::vector<Case> cases;
  std::istringstream text(kCasesText);
  std::string line;
  for (int number = 1; std::getline(text, line); ++number) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    Case c;
    std::string bar;
    if (!(fields >> c.name >> c.period >> bar) || bar != "|")
      bad_line(number, "not `name period |`");
    for (std::uint32_t bits : read_bits(fields, number)) c.input.push_back(float_of(bits));
    c.expected = read_bits(fields, number);
    if (c.input.empty() || c.expected.size() != c.input.size())
      bad_line(number, "input and expected differ in length");
    cases.push_back(std::move(c));
  }
  return cases;
}

}  // namespace

std::span<const Case> named_cases() {
  static const std::vector<Case> cases = read_cases();
  return cases;
}
