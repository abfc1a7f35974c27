// What the simulated module measures about itself, in physical units, from the supply that the
// board gives it and the board's temperature; the alarm and warning thresholds it carries; and
// the counts in which the three management standards all carry these values.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace bravik::board {

inline constexpr std::size_t kMostLanes = 8;

// What the board gives the module at one moment.
struct ModuleConditions {
  double supplyMillivolts = 0.0;  // VCC with its noise; 0 when the supply is off
  double boardCelsius = 0.0;
  double noiseAmplitudeMillivolts = 0.0;  // the sine on VCC
  double noiseFrequencyHz = 0.0;
};

struct LaneReadings {
  double txBiasMilliamperes = 0.0;
  double txPowerMilliwatts = 0.0;
  double rxPowerMilliwatts = 0.0;
  bool txFault = false;
  bool lossOfLock = false;  // the clock and data recovery, transmit and receive
};

struct ModuleReadings {
  double celsius = 0.0;
  double supplyVolts = 0.0;
  bool ready = false;  // the supply carries the lasers: below it every lane is dark
  bool upset = false;  // noise above its tolerance: every lane has lost its link
  std::array<LaneReadings, kMostLanes> lanes{};
};

class NoiseTolerance;

// Bias and powers drift a little with the supply; below 2.7 V the lanes are dark; noise above the
// tolerance upsets every lane.
[[nodiscard]] ModuleReadings moduleReadings(const ModuleConditions& conditions, const NoiseTolerance& tolerance);

// The counts of the management memories: signed 1/256 degC; 100 uV; 2 uA; 0.1 uW.
enum class Quantity { temperature, supply, txBias, txPower, rxPower };

// The value in its counts, held within what its 16-bit field carries (signed for temperature).
[[nodiscard]] std::int32_t countsOf(Quantity quantity, double value);
// The 16-bit field: two's complement for a negative temperature.
[[nodiscard]] inline std::uint16_t wordOf(Quantity quantity, double value) {
  return static_cast<std::uint16_t>(countsOf(quantity, value));
}

struct Limits {
  double highAlarm;
  double lowAlarm;
  double highWarning;
  double lowWarning;
};

// The thresholds of every simulated module, in the units of ModuleReadings.
[[nodiscard]] const Limits& limitsOf(Quantity quantity);

struct LimitFlags {
  bool highAlarm = false;
  bool lowAlarm = false;
  bool highWarning = false;
  bool lowWarning = false;
};

// Compared in counts, as a host compares the fields it reads: above a high limit, below a low one.
[[nodiscard]] LimitFlags flagsOf(Quantity quantity, double value);

}  // namespace bravik::board
