#include "thermal_model.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "word_conversion.h"

namespace bravik::board {
namespace {

constexpr double kAmbientCelsius = 25.0;
constexpr double kCelsiusPerWatt = 20.0;
constexpr double kMostHeatingCelsius = 100.0;  // the board never gets hotter than 125 degrees
constexpr std::chrono::duration<double> kTimeConstant{30.0};
constexpr double kWanderCelsius = 0.3;
constexpr std::chrono::duration<double> kWanderPeriod{300.0};
constexpr double kTenthsPerDegree = 10.0;

double targetHeating(double watts) { return std::min(watts * kCelsiusPerWatt, kMostHeatingCelsius); }

}  // namespace

ThermalModel::ThermalModel(TimePoint start) : start_(start), settledAt_(start) {}

void ThermalModel::settle(TimePoint now) {
  if (now <= settledAt_) return;
  const std::chrono::duration<double> elapsed = now - settledAt_;
  const double target = targetHeating(loadWatts_);
  // First-order approach to the target: the gap shrinks by e every time constant.
  heatingCelsius_ = target + (heatingCelsius_ - target) * std::exp(-(elapsed / kTimeConstant));
  settledAt_ = now;
}

void ThermalModel::setLoad(TimePoint now, double watts) {
  settle(now);
  loadWatts_ = watts;
}

double ThermalModel::celsiusAt(TimePoint now) {
  settle(now);
  const std::chrono::duration<double> sinceStart = now - start_;
  const double wander = kWanderCelsius * std::sin(2.0 * std::numbers::pi * (sinceStart / kWanderPeriod));
  return kAmbientCelsius + heatingCelsius_ + wander;
}

std::uint16_t temperatureWord(double celsius) { return toWord(celsius * kTenthsPerDegree); }

}  // namespace bravik::board
