#include "model/module_readings.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "model/noise_tolerance.h"
#include "model/registers.h"

namespace bravik::board {
namespace {

// Its sensor sits by the laser driver, a little warmer than the board around it.
constexpr double kAboveBoardCelsius = 3.0;
// Below this supply the laser driver drops out: no bias, no light.
constexpr double kLaserDropoutVolts = 2.7;
constexpr double kTxBiasMilliamperes = 6.0;
// The bias rises with temperature as the laser's efficiency falls; the power control holds the
// light steady.
constexpr double kBiasRisePerCelsius = 0.005;
constexpr double kBiasReferenceCelsius = 40.0;
constexpr double kTxPowerMilliwatts = 0.5;
// The laser driver and the receiver hold their levels against the supply, but not quite: per
// volt away from 3.3 V the bias moves 2 % and the light 1 %.
constexpr double kNominalVolts = 3.3;
constexpr double kBiasDriftPerVolt = 0.02;
constexpr double kPowerDriftPerVolt = 0.01;
// An upset lane shows only the little light of a laser out of regulation.
constexpr double kUpsetPowerFraction = 0.03;
// The lanes come back through a short loopback fibre: about 1 dB lost.
constexpr double kLoopbackTransmission = 0.8;
// No two lasers are alike.
constexpr std::array<double, kMostLanes> kLaneSpread{1.00, 1.03, 0.98, 1.05, 0.96, 1.01, 0.97, 1.04};

struct Scale {
  double countsPerUnit;
  bool isSigned;
};

constexpr Scale scaleOf(Quantity quantity) {
  switch (quantity) {
    case Quantity::temperature: return {256.0, true};
    case Quantity::supply: return {10000.0, false};
    case Quantity::txBias: return {500.0, false};
    case Quantity::txPower:
    case Quantity::rxPower:
    default: return {10000.0, false};
  }
}

constexpr Limits kTemperatureLimits{.highAlarm = 75.0, .lowAlarm = -5.0, .highWarning = 70.0, .lowWarning = 0.0};
constexpr Limits kSupplyLimits{.highAlarm = 3.63, .lowAlarm = 2.97, .highWarning = 3.465, .lowWarning = 3.135};
constexpr Limits kTxBiasLimits{.highAlarm = 12.0, .lowAlarm = 2.0, .highWarning = 10.0, .lowWarning = 3.0};
constexpr Limits kTxPowerLimits{.highAlarm = 1.26, .lowAlarm = 0.1, .highWarning = 1.0, .lowWarning = 0.16};
constexpr Limits kRxPowerLimits{.highAlarm = 1.26, .lowAlarm = 0.04, .highWarning = 1.0, .lowWarning = 0.065};

}  // namespace

ModuleReadings moduleReadings(const ModuleConditions& conditions, const NoiseTolerance& tolerance) {
  ModuleReadings readings;
  readings.celsius = conditions.boardCelsius + kAboveBoardCelsius;
  readings.supplyVolts = std::max(0.0, conditions.supplyMillivolts) / kMillivoltsPerVolt;
  readings.ready = readings.supplyVolts >= kLaserDropoutVolts;
  if (!readings.ready) return readings;
  readings.upset = tolerance.upsets(conditions.noiseAmplitudeMillivolts, conditions.noiseFrequencyHz);
  const double offNominal = readings.supplyVolts - kNominalVolts;
  const double bias = kTxBiasMilliamperes * (1.0 + kBiasRisePerCelsius * (readings.celsius - kBiasReferenceCelsius)) *
                      (1.0 + kBiasDriftPerVolt * offNominal);
  const double power =
      kTxPowerMilliwatts * (1.0 + kPowerDriftPerVolt * offNominal) * (readings.upset ? kUpsetPowerFraction : 1.0);
  for (std::size_t lane = 0; lane < kMostLanes; ++lane) {
    LaneReadings& values = readings.lanes[lane];
    values.txBiasMilliamperes = bias * kLaneSpread[lane];
    values.txPowerMilliwatts = power * kLaneSpread[lane];
    values.rxPowerMilliwatts = values.txPowerMilliwatts * kLoopbackTransmission;
    values.txFault = readings.upset;
    values.lossOfLock = readings.upset;
  }
  return readings;
}

std::int32_t countsOf(Quantity quantity, double value) {
  const Scale scale = scaleOf(quantity);
  const double lowest = scale.isSigned ? std::numeric_limits<std::int16_t>::min() : 0.0;
  const double highest =
      scale.isSigned ? std::numeric_limits<std::int16_t>::max() : std::numeric_limits<std::uint16_t>::max();
  return static_cast<std::int32_t>(std::lround(std::clamp(value * scale.countsPerUnit, lowest, highest)));
}

const Limits& limitsOf(Quantity quantity) {
  switch (quantity) {
    case Quantity::temperature: return kTemperatureLimits;
    case Quantity::supply: return kSupplyLimits;
    case Quantity::txBias: return kTxBiasLimits;
    case Quantity::txPower: return kTxPowerLimits;
    case Quantity::rxPower:
    default: return kRxPowerLimits;
  }
}

LimitFlags flagsOf(Quantity quantity, double value) {
  const Limits& limits = limitsOf(quantity);
  const std::int32_t counts = countsOf(quantity, value);
  return {.highAlarm = counts > countsOf(quantity, limits.highAlarm),
          .lowAlarm =
              counts<countsOf(quantity, limits.lowAlarm), .highWarning = counts> countsOf(quantity, limits.highWarning),
          .lowWarning = counts < countsOf(quantity, limits.lowWarning)};
}

}  // namespace bravik::board
