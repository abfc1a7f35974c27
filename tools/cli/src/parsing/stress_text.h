// Supply and noise values as users type them: volts with at most millivolt resolution ("3.3",
// "3.135") or "off"; noise amplitudes in whole millivolts and frequencies in whole hertz. A value
// the board's registers cannot carry exactly is refused with a one-line problem.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace bravik::cli {

struct ParsedMillivolts {
  std::uint32_t millivolts = 0;  // 0 for "off"
  std::string problem;           // empty when the text is a supply the board takes

  [[nodiscard]] bool ok() const { return problem.empty(); }
};

// "off" or "0" give 0; otherwise volts above 0 up to 65.535, in whole millivolts.
[[nodiscard]] ParsedMillivolts parseSupplyVolts(std::string_view text);

// Volts as decimal text with the millivolts exact: 3300 gives "3.3", 3135 "3.135".
[[nodiscard]] std::string voltsText(std::uint32_t millivolts);

}  // namespace bravik::cli
