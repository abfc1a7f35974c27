// What the board measures: the module supply and its rails (the voltage and current readings for
// a supply setting, with the configured noise on VCC), and the board's temperature, which settles
// toward a level set by the module's load, slowly, and wanders a little around it. Both go by
// the board's clock.
#pragma once

#include <chrono>
#include <cstdint>

namespace bravik::board {

// Readings that change with time go by this clock.
using Clock = std::chrono::steady_clock;
using TimePoint = Clock::time_point;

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

// VCC at that moment in millivolts: the supply setting with its noise, never below 0; 0 while
// the supply is off.
[[nodiscard]] double vccMillivolts(const SupplySettings& settings, std::chrono::nanoseconds sinceStart);

// The noise on VCC at that moment, in millivolts: a sine of the amplitude and frequency.
[[nodiscard]] double noiseMillivolts(const SupplySettings& settings, std::chrono::nanoseconds sinceStart);

// The power that the module draws in steady state (without noise), which heats the board.
[[nodiscard]] double loadWatts(std::uint16_t supplyMillivolts);

class ThermalModel {
 public:
  explicit ThermalModel(TimePoint start);

  // Settles the temperature up to `now` under the load held so far, then changes the load.
  void setLoad(TimePoint now, double watts);

  // In degrees Celsius.
  [[nodiscard]] double celsiusAt(TimePoint now);

 private:
  void settle(TimePoint now);

  TimePoint start_;
  TimePoint settledAt_;
  double heatingCelsius_ = 0.0;  // above ambient, without the wander
  double loadWatts_ = 0.0;
};

// The temperature register carries tenths of a degree Celsius.
[[nodiscard]] std::uint16_t temperatureWord(double celsius);

}  // namespace bravik::board
