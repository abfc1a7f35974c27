// Physical values into 16-bit register words.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace bravik::board {

// Rounded to the nearest count and held within what a word can carry.
inline std::uint16_t toWord(double counts) {
  constexpr double kLargest = std::numeric_limits<std::uint16_t>::max();
  return static_cast<std::uint16_t>(std::lround(std::clamp(counts, 0.0, kLargest)));
}

// Voltages travel as volts * 256: eight fraction bits.
inline constexpr double kVoltageCountsPerVolt = 256.0;
inline constexpr double kMillivoltsPerVolt = 1000.0;

inline std::uint16_t voltageWord(double millivolts) {
  return toWord(millivolts / kMillivoltsPerVolt * kVoltageCountsPerVolt);
}

}  // namespace bravik::board
