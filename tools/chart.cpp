#include "chart.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include "text.h"
#include "thin.h"

namespace {

// The page, in pixels. The series are thinned to one column a pixel of the
// plot width.
constexpr int kWidth = 1200;
constexpr int kHeight = 800;
constexpr double kPlotLeft = 90;
constexpr double kPlotWidth = 1080;
constexpr double kUpperTop = 76;
constexpr double kPanelHeight = 310;
constexpr double kPanelGap = 34;
constexpr double kLowerTop = kUpperTop + kPanelHeight + kPanelGap;

struct Box {
  double left, top, width, height;
  double right() const { return left + width; }
  double bottom() const { return top + height; }
};

// A round step between ticks: 1, 2 or 5 times 10^exponent.
struct Step {
  double size;
  int exponent;
};

Step round_step(double at_least) {
  int exponent = static_cast<int>(std::floor(std::log10(at_least)));
  double magnitude = std::pow(10.0, exponent);
  const double leading = at_least / magnitude;
  double multiple = leading <= 1 ? 1 : leading <= 2 ? 2 : leading <= 5 ? 5 : 10;
  if (multiple == 10) {
    multiple = 1;
    ++exponent;
    magnitude *= 10;
  }
  return {multiple * magnitude, exponent};
}

// A value axis: a little more than the range of the values shown, and the
// round step of its ticks.
struct Scale {
  double low, high;
  Step step;
};

Scale scale_around(double lowest, double highest) {
  constexpr int kTicks = 5;
  if (lowest == highest) {  // one value: put it in the middle
    const double margin = lowest == 0 ? 1 : std::fabs(lowest) / 2;
    lowest -= margin;
    highest += margin;
  }
  const double margin = (highest - lowest) / 20;
  return {lowest - margin, highest + margin, round_step((highest - lowest) / kTicks)};
}

std::string format(double value, std::chars_format style, int precision) {
  std::array<char, 64> text;
  const auto result =
      std::to_chars(text.data(), text.data() + text.size(), value, style, precision);
  return std::string(text.data(), result.ptr);
}

// The characters of an index label shown at a tick.
constexpr std::size_t kTickLabelLength = 24;

// At most `limit` characters of UTF-8 text.
std::string_view cut(std::string_view text, std::size_t limit) {
  std::size_t at = 0;
  for (std::size_t count = 0; at < text.size() && count < limit; ++count)
    at += std::max<std::size_t>(1, utf8_length(text, at));
  return text.substr(0, at);
}

// Pixel positions: a tenth of a pixel is finer than any screen shows.
std::string px(double value) { return format(value, std::chars_format::fixed, 1); }

// The shortest text that reads back as the same number.
std::string shortest(double value) {
  std::array<char, 32> text;
  const auto result = std::to_chars(text.data(), text.data() + text.size(), value);
  return std::string(text.data(), result.ptr);
}

// A tick's value with as many digits as the step needs, in exponent form
// where plain digits would be too many.
std::string tick_label(double value, const Scale &scale) {
  const double largest = std::max(std::fabs(scale.low), std::fabs(scale.high));
  if (largest < 1e7 && scale.step.exponent >= -6)
    return format(value, std::chars_format::fixed, std::max(0, -scale.step.exponent));
  if (value == 0) return "0";  // not 0e+00
  const int digits = static_cast<int>(std::floor(std::log10(largest))) - scale.step.exponent;
  return format(value, std::chars_format::scientific, std::clamp(digits, 0, 16));
}

// The ticks of a scale, lowest first.
std::vector<double> ticks_of(const Scale &scale) {
  std::vector<double> ticks;
  const auto first = static_cast<long long>(std::ceil(scale.low / scale.step.size));
  const auto last = static_cast<long long>(std::floor(scale.high / scale.step.size));
  for (auto k = first; k <= last; ++k) ticks.push_back(static_cast<double>(k) * scale.step.size);
  return ticks;
}

// Text for XML character data or an attribute in quotes. Control characters,
// U+FFFE and U+FFFF, and bytes that are not UTF-8 cannot stand in XML at all
// and become '?'.
std::string xml_text(std::string_view text) {
  std::string escaped;
  for (std::size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    const std::size_t length = utf8_length(text, i);
    const std::string_view character = text.substr(i, length);
    if (length == 0 || (byte < 0x20 && byte != '\t') || character == "\xEF\xBF\xBE" ||
        character == "\xEF\xBF\xBF") {
      escaped += '?';
      i += std::max<std::size_t>(length, 1);
      continue;
    }
    switch (byte) {
      case '&':
        escaped += "&amp;";
        break;
      case '<':
        escaped += "&lt;";
        break;
      case '>':
        escaped += "&gt;";
        break;
      case '"':
        escaped += "&quot;";
        break;
      default:
        escaped.append(text.substr(i, length));
    }
    i += length;
  }
  return escaped;
}

// The element index axis, shared by both panels: element i is drawn at the
// middle of its own slice of the width.
struct IndexAxis {
  std::size_t size;
  double x(double index) const { return kPlotLeft + (index + 0.5) * per_element(); }
  double per_element() const {
    return kPlotWidth / static_cast<double>(std::max<std::size_t>(size, 1));
  }
  std::vector<std::size_t> ticks() const {
    std::vector<std::size_t> ticks;
    const auto step = static_cast<std::size_t>(index_step(size));
    for (std::size_t index = 0; index < size; index += step) ticks.push_back(index);
    return ticks;
  }
};

double y_of(double value, const Scale &scale, const Box &box) {
  return box.top + (scale.high - value) / (scale.high - scale.low) * box.height;
}

// One path of lines, or of dots (lines of one point each, drawn by the
// round cap of a zero-length stroke). Its x coordinates are element indices:
// the transform takes them to pixels, and non-scaling-stroke keeps the stroke
// from stretching with it.
void append_path(std::string &svg, const std::string &id, const char *colour, double width,
                 std::span<const Polyline> lines, const Scale &scale, const Box &box,
                 const IndexAxis &axis) {
  std::string d;
  for (const Polyline &line : lines) {
    d += d.empty() ? "M" : " M";
    for (const Point &point : line) {
      // Appended piece by piece: GCC 12 at -O3 takes "literal" + string for an
      // overlapping copy (a false -Wrestrict).
      if (&point != &line.front()) d += ' ';
      d += shortest(point.index) + ' ' +
           format(y_of(point.value, scale, box), std::chars_format::fixed, 2);
    }
    if (line.size() == 1) d += " h0";
  }
  svg += "<path id=\"" + id + "\" fill=\"none\" stroke=\"" + colour + "\" stroke-width=\"" +
         shortest(width) +
         "\" stroke-linejoin=\"round\" stroke-linecap=\"round\""
         " vector-effect=\"non-scaling-stroke\" transform=\"matrix(" +
         shortest(axis.per_element()) + " 0 0 1 " + shortest(axis.x(0)) + " 0)\" d=\"" + d +
         "\"/>\n";
}

void append_panel(std::string &svg, const Panel &panel, const char *id, const char *colour,
                  const Box &box, const IndexAxis &axis, const IndexAxisLabels *index) {
  float lowest = std::numeric_limits<float>::infinity();
  float highest = -lowest;
  for (std::size_t i = 0; i < panel.series.size(); ++i)
    if (const float value = panel.series[i]; is_drawable(value)) {
      lowest = std::min(lowest, value);
      highest = std::max(highest, value);
    }
  const bool has_values = lowest <= highest;
  const Scale scale = has_values ? scale_around(lowest, highest) : scale_around(0, 1);
  const auto y = [&](double value) { return y_of(value, scale, box); };

  svg += "<g>\n<rect x=\"" + px(box.left) + "\" y=\"" + px(box.top) + "\" width=\"" +
         px(box.width) + "\" height=\"" + px(box.height) +
         "\" fill=\"#fcfcfc\" stroke=\"#888\"/>\n";
  std::string grid;
  for (const double tick : ticks_of(scale)) {
    grid += 'M';  // apart, as in append_path
    grid += px(box.left) + ' ' + px(y(tick)) + "H" + px(box.right());
    svg += "<text x=\"" + px(box.left - 8) + "\" y=\"" + px(y(tick) + 4) +
           "\" text-anchor=\"end\">" + tick_label(tick, scale) + "</text>\n";
  }
  for (const std::size_t tick : axis.ticks()) {
    const double x = axis.x(static_cast<double>(tick));
    grid += 'M';  // apart, as in append_path
    grid += px(x) + ' ' + px(box.top) + "V" + px(box.bottom());
    if (index) {
      const std::string *label = index->labels ? index->labels->find(tick) : nullptr;
      svg += "<text x=\"" + px(x) + "\" y=\"" + px(box.bottom() + 18) +
             "\" text-anchor=\"middle\">" +
             (label ? xml_text(cut(*label, kTickLabelLength)) : std::to_string(tick)) + "</text>\n";
    }
  }
  svg += "<path d=\"" + grid + "\" stroke=\"#e2e2e2\" fill=\"none\"/>\n";
  svg += "<text x=\"" + px(box.left) + "\" y=\"" + px(box.top - 7) + "\" font-weight=\"bold\">" +
         xml_text(panel.label) + "</text>\n";
  if (!has_values)
    svg += "<text x=\"" + px(box.left + box.width / 2) + "\" y=\"" + px(box.top + box.height / 2) +
           "\" text-anchor=\"middle\" fill=\"#888\">no values</text>\n";

  std::vector<Polyline> lines = thin(panel.series, static_cast<std::size_t>(kPlotWidth));
  // A lone value between gaps would be a dot no wider than the line: too
  // small to see, so lone values get a path of larger dots.
  const auto lone = std::stable_partition(lines.begin(), lines.end(),
                                          [](const Polyline &line) { return line.size() > 1; });
  append_path(svg, std::string(id) + "-line", colour, 1.3, {lines.begin(), lone}, scale, box, axis);
  append_path(svg, std::string(id) + "-dots", colour, 3.5, {lone, lines.end()}, scale, box, axis);
  svg += "</g>\n";
}

}  // namespace

std::uint64_t index_step(std::uint64_t size) {
  for (std::uint64_t power = 1;; power *= 10)
    for (const std::uint64_t multiple : {1u, 2u, 5u})
      if (10 * multiple * power >= size) return multiple * power;
}

void TickLabels::add(std::string_view label) {
  const std::size_t index = size_++;
  // The step for the elements so far only grows as more come; a power of 10
  // no larger than it divides every step it can grow to.
  while (10 * spacing_ <= index_step(size_)) {
    spacing_ *= 10;
    std::erase_if(labels_, [&](const auto &entry) { return entry.first % spacing_ != 0; });
  }
  if (index % spacing_ == 0) labels_.emplace_back(index, label);
}

const std::string *TickLabels::find(std::size_t index) const {
  const auto found =
      std::lower_bound(labels_.begin(), labels_.end(), index,
                       [](const auto &entry, std::size_t i) { return entry.first < i; });
  return found != labels_.end() && found->first == index ? &found->second : nullptr;
}

std::string svg_chart(std::string_view title, const Panel &upper, const Panel &lower,
                      const IndexAxisLabels &index) {
  const IndexAxis axis{upper.series.size()};
  const std::string heading = xml_text(title);
  const std::string middle = px(kWidth / 2.0);
  std::string svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(kWidth) +
         "\" height=\"" + std::to_string(kHeight) + "\" viewBox=\"0 0 " + std::to_string(kWidth) +
         ' ' + std::to_string(kHeight) +
         "\" font-family=\"sans-serif\" font-size=\"13\" fill=\"#222\">\n";
  svg += "<title>" + heading + "</title>\n";
  svg += "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
  svg += "<text x=\"" + middle +
         "\" y=\"30\" text-anchor=\"middle\" font-size=\"18\" font-weight=\"bold\">" + heading +
         "</text>\n";
  svg += "<text x=\"" + middle + "\" y=\"52\" text-anchor=\"middle\" fill=\"#666\">" +
         std::to_string(axis.size) +
         " elements; gaps where a value is missing (the no-value marker), NaN or infinite</text>\n";
  append_panel(svg, upper, "upper", "#1f5fa8", {kPlotLeft, kUpperTop, kPlotWidth, kPanelHeight},
               axis, nullptr);
  append_panel(svg, lower, "lower", "#c0392b", {kPlotLeft, kLowerTop, kPlotWidth, kPanelHeight},
               axis, &index);
  svg += "<text x=\"" + px(kPlotLeft + kPlotWidth / 2) + "\" y=\"" +
         px(kLowerTop + kPanelHeight + 44) + "\" text-anchor=\"middle\">" + xml_text(index.name) +
         "</text>\n";
  svg += "</svg>\n";
  return svg;
}
