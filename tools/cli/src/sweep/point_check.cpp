#include "sweep/point_check.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <array>
#include <limits>
#include <string>

namespace bravik::cli {
namespace {

constexpr double kMissing = std::numeric_limits<double>::quiet_NaN();
constexpr double kDecibelsPerDecade = 10.0;
constexpr double kPercent = 100.0;

Spread spreadOf(const std::vector<double>& values) {
  Spread spread{kMissing, kMissing, kMissing};
  double sum = 0;
  std::size_t count = 0;
  for (const double value : values) {
    if (!std::isfinite(value)) continue;
    spread.min = count == 0 ? value : std::min(spread.min, value);
    spread.max = count == 0 ? value : std::max(spread.max, value);
    sum += value;
    ++count;
  }
  if (count > 0) spread.mean = sum / static_cast<double>(count);
  return spread;
}

void addOnce(std::vector<std::string>& names, const std::string& name) {
  if (std::ranges::find(names, name) == names.end()) names.push_back(name);
}

std::optional<bool> anyOf(const std::optional<bool>& so_far, const std::optional<bool>& sample) {
  if (!sample) return so_far;
  return so_far.value_or(false) || *sample;
}

std::string fixed(double value, int decimals) {
  std::array<char, 64> text{};
  std::snprintf(text.data(), text.size(), "%.*f", decimals, value);
  return text.data();
}

void checkSupply(PointResult& point, const char* what, const Spread& reading, double tolerance) {
  const double setPoint = point.settings.supplyMillivolts / kMillivoltsPerVolt;
  if (!std::isfinite(reading.mean)) {
    point.reasons.push_back(std::string(what) + ": no reading");
    return;
  }
  const double error = reading.mean - setPoint;
  if (std::abs(error) > tolerance) {
    point.reasons.push_back(std::string(what) + " " + fixed(reading.mean, 3) + " V is " + fixed(error, 3) +
                            " V from the set point " + fixed(setPoint, 3) + " V (tolerance " + fixed(tolerance, 3) +
                            " V)");
  }
}

void checkLane(PointResult& point, std::size_t lane, const LaneResult& values, const LaneResult& base,
               const SweepLimits& limits) {
  const std::string name = "lane " + std::to_string(lane + 1);
  const auto power = [&](const char* what, const Spread& now, const Spread& then) {
    if (!std::isfinite(then.mean) || then.mean <= 0) return;  // nothing to compare with
    const double change =
        now.mean > 0 ? kDecibelsPerDecade * std::log10(now.mean / then.mean) : -std::numeric_limits<double>::infinity();
    if (!(std::abs(change) <= limits.powerToleranceDb)) {
      point.reasons.push_back(name + " " + what + " " + (std::isfinite(change) ? fixed(change, 2) : "-inf") +
                              " dB from the baseline (tolerance " + fixed(limits.powerToleranceDb, 2) + " dB)");
    }
  };
  power("TX power", values.txPowerMw, base.txPowerMw);
  power("RX power", values.rxPowerMw, base.rxPowerMw);
  if (std::isfinite(base.txBiasMa.mean) && base.txBiasMa.mean > 0) {
    const double change = (values.txBiasMa.mean - base.txBiasMa.mean) / base.txBiasMa.mean * kPercent;
    if (!(std::abs(change) <= limits.biasTolerancePercent)) {
      point.reasons.push_back(name + " TX bias " + (std::isfinite(change) ? fixed(change, 1) : "nan") +
                              " % from the baseline (tolerance " + fixed(limits.biasTolerancePercent, 1) + " %)");
    }
  }
}

}  // namespace

void summarise(const std::vector<PointSample>& samples, PointResult& point) {
  std::vector<double> vcc;
  std::vector<double> supply;
  std::vector<double> temperature;
  std::size_t lanes = 0;
  for (const PointSample& sample : samples) {
    vcc.push_back(sample.boardVccV);
    if (!sample.module.answered) {
      point.moduleAnswered = false;
      continue;
    }
    supply.push_back(sample.module.supplyV);
    temperature.push_back(sample.module.temperatureC);
    lanes = std::max(lanes, sample.module.lanes.size());
    for (const std::string& alarm : sample.module.alarms) addOnce(point.alarms, alarm);
    for (const std::string& warning : sample.module.warnings) addOnce(point.warnings, warning);
  }
  point.boardVccV = spreadOf(vcc);
  point.moduleSupplyV = spreadOf(supply);
  point.moduleTemperatureC = spreadOf(temperature);
  point.lanes.assign(lanes, {});
  for (std::size_t lane = 0; lane < lanes; ++lane) {
    std::vector<double> bias;
    std::vector<double> txPower;
    std::vector<double> rxPower;
    LaneResult& result = point.lanes[lane];
    for (const PointSample& sample : samples) {
      if (!sample.module.answered || lane >= sample.module.lanes.size()) continue;
      const LaneSnapshot& values = sample.module.lanes[lane];
      bias.push_back(values.txBiasMa);
      txPower.push_back(values.txPowerMw);
      rxPower.push_back(values.rxPowerMw);
      result.rxLos = anyOf(result.rxLos, values.rxLos);
      result.txFault = anyOf(result.txFault, values.txFault);
      result.lossOfLock = anyOf(result.lossOfLock, values.lossOfLock);
    }
    result.txBiasMa = spreadOf(bias);
    result.txPowerMw = spreadOf(txPower);
    result.rxPowerMw = spreadOf(rxPower);
  }
}

void judge(PointResult& point, const PointResult* baseline, const SweepLimits& limits) {
  point.reasons.clear();
  if (!point.moduleAnswered) point.reasons.push_back("the module did not answer at 0xA0");
  if (limits.alarms) {
    for (const std::string& alarm : point.alarms) point.reasons.push_back("module alarm: " + alarm);
  }
  if (limits.warnings) {
    for (const std::string& warning : point.warnings) point.reasons.push_back("module warning: " + warning);
  }
  if (limits.linkFlags) {
    for (std::size_t lane = 0; lane < point.lanes.size(); ++lane) {
      const LaneResult& values = point.lanes[lane];
      const std::string name = "lane " + std::to_string(lane + 1) + ": ";
      if (values.rxLos.value_or(false)) point.reasons.push_back(name + "RX LOS");
      if (values.txFault.value_or(false)) point.reasons.push_back(name + "TX fault");
      if (values.lossOfLock.value_or(false)) point.reasons.push_back(name + "CDR loss of lock");
    }
  }
  if (point.moduleAnswered)
    checkSupply(point, "module supply reading", point.moduleSupplyV, limits.moduleSupplyToleranceV);
  checkSupply(point, "board VCC reading", point.boardVccV, limits.boardVccToleranceV);
  if (baseline != nullptr && point.moduleAnswered) {
    for (std::size_t lane = 0; lane < point.lanes.size() && lane < baseline->lanes.size(); ++lane) {
      checkLane(point, lane, point.lanes[lane], baseline->lanes[lane], limits);
    }
  }
  point.passed = point.reasons.empty();
}

}  // namespace bravik::cli
