#include "parsing/stress_text.h"

#include <cctype>

#include "model/stress_settings.h"

namespace bravik::cli {
namespace {

constexpr const char* kOff = "off";
constexpr std::size_t kMillivoltDigits = 3;

}  // namespace

// Parsed digit by digit rather than through a double, so that 3.135 is 3135 mV exactly and a
// fourth decimal is told apart from rounding.
ParsedMillivolts parseSupplyVolts(std::string_view text) {
  if (text == kOff) return {};
  const std::string quoted = "'" + std::string(text) + "'";
  const std::string_view whole = text.substr(0, text.find('.'));
  const std::string_view fraction = whole.size() < text.size() ? text.substr(whole.size() + 1) : std::string_view();
  const auto allDigits = [](std::string_view part) {
    for (const char digit : part)
      if (std::isdigit(static_cast<unsigned char>(digit)) == 0) return false;
    return true;
  };
  if (whole.empty() || !allDigits(whole) || !allDigits(fraction) || (whole.size() < text.size() && fraction.empty())) {
    return {0, quoted + " is not a number of volts (such as 3.3) or off"};
  }
  if (fraction.size() > kMillivoltDigits) {
    return {0, quoted + ": the board sets the supply in whole millivolts (at most 3 decimals)"};
  }
  std::uint64_t millivolts = 0;
  for (const char digit : whole) {
    millivolts = millivolts * 10 + static_cast<std::uint64_t>(digit - '0');
    if (millivolts > kLargestSupplyMillivolts) break;
  }
  for (std::size_t place = 0; place < kMillivoltDigits; ++place) {
    millivolts = millivolts * 10 + (place < fraction.size() ? static_cast<std::uint64_t>(fraction[place] - '0') : 0);
  }
  if (millivolts > kLargestSupplyMillivolts) return {0, quoted + " is above the largest supply, 65.535 V"};
  return {static_cast<std::uint32_t>(millivolts), {}};
}

std::string voltsText(std::uint32_t millivolts) {
  std::string fraction = std::to_string(millivolts % 1000);
  fraction.insert(0, kMillivoltDigits - fraction.size(), '0');
  while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
  return std::to_string(millivolts / 1000) + (fraction.empty() ? "" : "." + fraction);
}

}  // namespace bravik::cli
