#include "model/noise_tolerance.h"

#include <algorithm>
#include <cmath>

namespace bravik::board {

NoiseTolerance::NoiseTolerance(std::span<const NoiseTolerancePoint> points) : points_(points.begin(), points.end()) {
  if (points_.empty()) points_.assign(kDefaultNoiseTolerance.begin(), kDefaultNoiseTolerance.end());
  std::ranges::sort(points_, {}, &NoiseTolerancePoint::frequencyHz);
}

double NoiseTolerance::toleratedMillivolts(double frequencyHz) const {
  if (frequencyHz <= points_.front().frequencyHz) return points_.front().millivolts;
  if (frequencyHz >= points_.back().frequencyHz) return points_.back().millivolts;
  const auto above = std::ranges::find_if(
      points_, [frequencyHz](const NoiseTolerancePoint& point) { return point.frequencyHz > frequencyHz; });
  const auto below = std::prev(above);
  const double span = std::log10(static_cast<double>(above->frequencyHz) / below->frequencyHz);
  const double along = std::log10(frequencyHz / below->frequencyHz) / span;
  return below->millivolts + along * (static_cast<double>(above->millivolts) - below->millivolts);
}

bool NoiseTolerance::upsets(double amplitudeMillivolts, double frequencyHz) const {
  return amplitudeMillivolts > 0 && frequencyHz > 0 && amplitudeMillivolts > toleratedMillivolts(frequencyHz);
}

}  // namespace bravik::board
