// The stress the board puts on the module of a bank: the module supply (register 53, millivolts,
// 0 = off) and the sine on VCC (register 57, peak millivolts; registers 58 and 59, hertz as one
// 32-bit value). The board cannot read these back, so the tool keeps what it wrote.
#pragma once

#include <cstdint>

namespace bravik::cli {

struct StressSettings {
  std::uint16_t supplyMillivolts = 0;  // 0: off
  std::uint16_t noiseAmplitudeMillivolts = 0;
  std::uint32_t noiseFrequencyHz = 0;

  friend bool operator==(const StressSettings&, const StressSettings&) = default;
};

// What the registers take: a 16-bit word of millivolts, a 32-bit number of hertz.
inline constexpr std::uint32_t kLargestSupplyMillivolts = 0xFFFF;
inline constexpr std::uint32_t kLargestNoiseMillivolts = 0xFFFF;
inline constexpr std::uint64_t kLargestNoiseHz = 0xFFFFFFFF;
inline constexpr double kMillivoltsPerVolt = 1000.0;

}  // namespace bravik::cli
