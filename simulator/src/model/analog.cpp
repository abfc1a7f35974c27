#include "model/analog.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "model/registers.h"

namespace bravik::board {
namespace {

// The simulated module: a resistive load on each rail, each rail fed from VCC through a small
// series resistance, which makes the rail a little lower than VCC under load.
constexpr double kVccTxLoadOhms = 30.0;
constexpr double kVccRxLoadOhms = 40.0;
constexpr double kVcc1LoadOhms = 60.0;
constexpr double kFeedOhms = 0.25;

constexpr std::uint64_t kNanosecondsPerSecond = 1'000'000'000;

// The board's temperature.
constexpr double kAmbientCelsius = 25.0;
constexpr double kCelsiusPerWatt = 20.0;
constexpr double kMostHeatingCelsius = 100.0;  // the board never gets hotter than 125 degrees
constexpr std::chrono::duration<double> kTimeConstant{30.0};
constexpr double kWanderCelsius = 0.3;
constexpr std::chrono::duration<double> kWanderPeriod{300.0};
constexpr double kTenthsPerDegree = 10.0;

double targetHeating(double watts) { return std::min(watts * kCelsiusPerWatt, kMostHeatingCelsius); }

struct Rail {
  double millivolts;
  double milliamperes;
};

// Millivolts over ohms gives milliamperes; milliamperes times ohms gives millivolts.
Rail railFedFrom(double vccMillivolts, double loadOhms) {
  const double current = vccMillivolts / loadOhms;
  return {vccMillivolts - current * kFeedOhms, current};
}

// The fraction of a noise period elapsed, exact for any frequency and running time: whole
// seconds hold whole periods, so only the part of the time within its second counts.
double noisePhase(std::uint32_t frequencyHz, std::chrono::nanoseconds sinceStart) {
  const auto nanoseconds = static_cast<std::uint64_t>(std::max<std::int64_t>(sinceStart.count(), 0));
  const std::uint64_t withinSecond = nanoseconds % kNanosecondsPerSecond;
  const std::uint64_t phase = (frequencyHz * withinSecond) % kNanosecondsPerSecond;
  return static_cast<double>(phase) / static_cast<double>(kNanosecondsPerSecond);
}

}  // namespace

double noiseMillivolts(const SupplySettings& settings, std::chrono::nanoseconds sinceStart) {
  if (settings.noiseAmplitudeMillivolts == 0 || settings.noiseFrequencyHz == 0) return 0.0;
  const double angle = 2.0 * std::numbers::pi * noisePhase(settings.noiseFrequencyHz, sinceStart);
  return settings.noiseAmplitudeMillivolts * std::sin(angle);
}

double vccMillivolts(const SupplySettings& settings, std::chrono::nanoseconds sinceStart) {
  if (settings.supplyMillivolts == 0) return 0.0;
  return std::max(0.0, settings.supplyMillivolts + noiseMillivolts(settings, sinceStart));
}

RailReadings railReadings(const SupplySettings& settings, std::chrono::nanoseconds sinceStart) {
  if (settings.supplyMillivolts == 0) return {};
  const double vcc = vccMillivolts(settings, sinceStart);
  const Rail tx = railFedFrom(vcc, kVccTxLoadOhms);
  const Rail rx = railFedFrom(vcc, kVccRxLoadOhms);
  const Rail vcc1 = railFedFrom(vcc, kVcc1LoadOhms);
  RailReadings readings;
  readings.vcc = voltageWord(vcc);
  readings.vccTx = voltageWord(tx.millivolts);
  readings.vccRx = voltageWord(rx.millivolts);
  readings.vcc1 = voltageWord(vcc1.millivolts);
  readings.currentVccTx = toWord(tx.milliamperes);
  readings.currentVccRx = toWord(rx.milliamperes);
  readings.currentVcc1 = toWord(vcc1.milliamperes);
  readings.currentSense = toWord(tx.milliamperes + rx.milliamperes + vcc1.milliamperes);
  return readings;
}

double loadWatts(std::uint16_t supplyMillivolts) {
  const double volts = supplyMillivolts / kMillivoltsPerVolt;
  const double amperes = volts / kVccTxLoadOhms + volts / kVccRxLoadOhms + volts / kVcc1LoadOhms;
  return volts * amperes;
}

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
