// The module supply and its rails: what the voltage and current readings show for a supply
// setting, with the configured noise on VCC.
#pragma once

#include <chrono>
#include <cstdint>

namespace bravik::board {

struct SupplySettings {
  std::uint16_t supplyMillivolts = 0;  // 0: off
  std::uint16_t noiseAmplitudeMillivolts = 0;
  std::uint32_t noiseFrequencyHz = 0;
};

// Register words: voltages as volts * 256, currents in milliamperes.
struct RailReadings {
  std::uint16_t vcc = 0;
  std::uint16_t vccTx = 0;
  std::uint16_t vccRx = 0;
  std::uint16_t vcc1 = 0;
  std::uint16_t currentSense = 0;
  std::uint16_t currentVccTx = 0;
  std::uint16_t currentVccRx = 0;
  std::uint16_t currentVcc1 = 0;
};

// `sinceStart` is the time since the board started, the time base of the noise.
[[nodiscard]] RailReadings railReadings(const SupplySettings& settings, std::chrono::nanoseconds sinceStart);

// The noise on VCC at that moment, in millivolts: a sine of the amplitude and frequency.
[[nodiscard]] double noiseMillivolts(const SupplySettings& settings, std::chrono::nanoseconds sinceStart);

// The power that the module draws in steady state (without noise), which heats the board.
[[nodiscard]] double loadWatts(std::uint16_t supplyMillivolts);

}  // namespace bravik::board
