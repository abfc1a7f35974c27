#include "format/readings_format.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <charconv>
#include <cstdio>

namespace bravik::cli {
namespace {

constexpr int kVoltDecimals = 4;
constexpr std::size_t kTimestampWidth = 24;  // 2024-01-15T10:20:30.123Z
constexpr std::size_t kValueWidth = 8;       // "255.9961"
constexpr std::size_t kColumnGap = 2;
constexpr std::size_t kFormatBufferSize = 64;
// Enough for any double in its shortest form.
constexpr std::size_t kShortestNumberSize = 32;

std::string fixed(double value, int decimals) {
  std::array<char, kFormatBufferSize> text{};
  std::snprintf(text.data(), text.size(), "%.*f", decimals, value);
  return text.data();
}

// The shortest text that reads back as the same double: a log keeps what the board gave.
std::string shortest(double value) {
  std::array<char, kShortestNumberSize> text{};
  const auto result = std::to_chars(text.data(), text.data() + text.size(), value);
  return {text.data(), result.ptr};
}

std::string padLeft(std::string text, std::size_t width) {
  if (text.size() < width) text.insert(0, width - text.size(), ' ');
  return text;
}

std::string padRight(std::string text, std::size_t width) {
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

// The unscaled words in what the board counts them in: its currents in mA, its temperature in
// tenths of a degree Celsius.
std::string unitOf(const ChannelInfo& channel) {
  if (channel.quantity == Quantity::volts) return "V";
  return channel.channel == Channel::temperature ? "0.1 C" : "mA";
}

std::size_t columnWidth(const ChannelInfo& channel) {
  return std::max(kValueWidth, channel.heading.size()) + kColumnGap;
}

}  // namespace

std::string formatReading(const ChannelInfo& channel, double value) {
  return fixed(value, channel.quantity == Quantity::volts ? kVoltDecimals : 0);
}

std::vector<TableRow> readingRows(const Readings& readings) {
  std::vector<TableRow> rows;
  for (std::size_t index = 0; index < kChannels.size(); ++index) {
    const ChannelInfo& channel = kChannels[index];
    rows.push_back({std::string(channel.label), formatReading(channel, readings[index]), unitOf(channel)});
  }
  return rows;
}

std::string sampleHeaderLine() {
  std::string line = padRight("Time (UTC)", kTimestampWidth);
  for (const ChannelInfo& channel : kChannels) line += padLeft(std::string(channel.heading), columnWidth(channel));
  return line;
}

std::string sampleLine(const std::string& timestamp, const Readings& readings) {
  std::string line = padRight(timestamp, kTimestampWidth);
  for (std::size_t index = 0; index < kChannels.size(); ++index) {
    line += padLeft(formatReading(kChannels[index], readings[index]), columnWidth(kChannels[index]));
  }
  return line;
}

std::string csvHeaderLine() {
  std::string line = "timestamp";
  for (const ChannelInfo& channel : kChannels) {
    line += ',';
    line += channel.key;
  }
  return line;
}

std::string csvLine(const std::string& timestamp, const Readings& readings) {
  std::string line = timestamp;
  for (const double value : readings) line += ',' + shortest(value);
  return line;
}

std::string utcTimestamp(std::chrono::system_clock::time_point time) {
  using namespace std::chrono;
  const auto milliseconds = floor<std::chrono::milliseconds>(time);
  const auto day = floor<days>(milliseconds);
  const year_month_day date{day};
  const hh_mm_ss clock{milliseconds - day};
  // "YYYY-MM-DDThh:mm:ss.mmmZ" and its NUL, with room for a year of more digits.
  std::array<char, 40> text{};
  std::snprintf(text.data(), text.size(), "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
                static_cast<int>(clock.seconds().count()), static_cast<int>(clock.subseconds().count()));
  return text.data();
}

}  // namespace bravik::cli
