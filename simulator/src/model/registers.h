// The registers of one bank that have a meaning (every other register is a plain stored word),
// and how physical values become their 16-bit words.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "bravik_protocol/board_protocol.h"

namespace bravik::board {

inline constexpr std::size_t kBankCount = 16;
inline constexpr std::size_t kRegistersPerBank = 2048;

// The register numbers: the board side's one statement (bravik_protocol/board_protocol.h).
namespace reg = protocol::reg;

inline constexpr auto kNetworkBank = static_cast<std::uint8_t>(reg::kNetworkBank);

// The registers whose words the board computes when they are read.
constexpr bool isReading(std::uint16_t number) {
  switch (number) {
    case reg::kTemperature:
    case reg::kCurrentSense:
    case reg::kCurrentVccTx:
    case reg::kCurrentVccRx:
    case reg::kVoltageVcc:
    case reg::kVoltageVccTx:
    case reg::kVoltageVccRx:
    case reg::kVoltageVcc1:
    case reg::kCurrentVcc1: return true;
    default: return false;
  }
}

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
