// The registers of one bank that have a meaning (every other register is a plain stored word),
// and how physical values become their 16-bit words.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>

namespace bravik::board {

inline constexpr std::size_t kBankCount = 16;
inline constexpr std::size_t kRegistersPerBank = 2048;

namespace reg {
inline constexpr std::uint16_t kPortSetting = 2;
inline constexpr std::uint16_t kEepromAddress = 10;
inline constexpr std::uint16_t kEepromData = 11;
inline constexpr std::uint16_t kModuleSupply = 53;           // millivolts, 0 = off
inline constexpr std::uint16_t kVccNoiseAmplitude = 57;      // millivolts, peak
inline constexpr std::uint16_t kVccNoiseFrequencyHigh = 58;  // hertz, bits 16-31
inline constexpr std::uint16_t kVccNoiseFrequencyLow = 59;   // hertz, bits 0-15

// Readings: computed when read, writes leave them as they are.
inline constexpr std::uint16_t kTemperature = 16;
inline constexpr std::uint16_t kCurrentSense = 36;
inline constexpr std::uint16_t kCurrentVccTx = 37;
inline constexpr std::uint16_t kCurrentVccRx = 38;
inline constexpr std::uint16_t kVoltageVcc = 39;
inline constexpr std::uint16_t kVoltageVccTx = 40;
inline constexpr std::uint16_t kVoltageVccRx = 41;
inline constexpr std::uint16_t kVoltageVcc1 = 64;
inline constexpr std::uint16_t kCurrentVcc1 = 65;

// Network settings of bank 0, two words each, the earlier octet in the low byte: the first word
// holds octets 1 and 2, the second octets 3 and 4.
inline constexpr std::uint16_t kIpAddressSecondWord = 3;
inline constexpr std::uint16_t kIpAddressFirstWord = 4;
inline constexpr std::uint16_t kSubnetMaskSecondWord = 5;
inline constexpr std::uint16_t kSubnetMaskFirstWord = 6;
inline constexpr std::uint16_t kGatewaySecondWord = 7;
inline constexpr std::uint16_t kGatewayFirstWord = 8;
}  // namespace reg

inline constexpr std::uint8_t kNetworkBank = 0;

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
