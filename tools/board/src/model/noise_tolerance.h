// How much noise on its supply the simulated module rides through: a mask of peak millivolts
// over frequency, straight between its points on a logarithmic frequency axis and flat beyond
// the first and the last. Above it the module loses its links.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "bravik_board/simulator.h"

namespace bravik::board {

class NoiseTolerance {
 public:
  // The default mask when `points` is empty; points in any order (sorted here).
  explicit NoiseTolerance(std::span<const NoiseTolerancePoint> points = {});

  // The largest peak amplitude in millivolts tolerated at `frequencyHz` (above 0).
  [[nodiscard]] double toleratedMillivolts(double frequencyHz) const;

  // Whether a sine of that amplitude and frequency upsets the module (0 Hz or 0 mV never do).
  [[nodiscard]] bool upsets(double amplitudeMillivolts, double frequencyHz) const;

 private:
  std::vector<NoiseTolerancePoint> points_;
};

}  // namespace bravik::board
