// The board's temperature: it settles toward a level set by the module's load, slowly, and
// wanders a little around it.
#pragma once

#include <cstdint>

#include "board_clock.h"

namespace bravik::board {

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
