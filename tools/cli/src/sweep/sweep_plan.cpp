#include "sweep/sweep_plan.h"

#include <algorithm>
#include <cmath>

namespace bravik::cli {
namespace {

using Json = nlohmann::json;

constexpr double kWholeTolerance = 1e-6;
constexpr double kLongestDwellSeconds = 3600.0;
constexpr std::uint32_t kMostSamples = 10000;
constexpr std::size_t kMostPoints = 100000;
constexpr double kLargestPerDecade = 1000.0;

[[noreturn]] void fail(const std::string& field, const std::string& problem) {
  throw PlanError(field + ": " + problem);
}

void onlyKeys(const Json& object, const std::string& field, std::initializer_list<const char*> keys) {
  if (!object.is_object()) fail(field, "must be a mapping");
  for (const auto& [key, value] : object.items()) {
    if (std::ranges::find_if(keys, [&key](const char* known) { return key == known; }) == keys.end()) {
      std::string known;
      for (const char* name : keys) known += (known.empty() ? "" : ", ") + std::string(name);
      fail(field.empty() ? key : field + "." + key, "unknown field (known: " + known + ")");
    }
  }
}

std::string child(const std::string& field, const std::string& key) { return field.empty() ? key : field + "." + key; }

double numberOf(const Json& value, const std::string& field) {
  if (!value.is_number()) fail(field, "must be a number");
  return value.get<double>();
}

bool booleanOf(const Json& value, const std::string& field) {
  if (!value.is_boolean()) fail(field, "must be true or false");
  return value.get<bool>();
}

std::uint64_t wholeOf(double value, const std::string& field, double scale, std::uint64_t largest, const char* unit) {
  const double scaled = value * scale;
  const double rounded = std::round(scaled);
  if (!std::isfinite(scaled) || std::abs(scaled - rounded) > kWholeTolerance * std::max(1.0, std::abs(scaled))) {
    fail(field, "the board takes whole " + std::string(unit));
  }
  if (rounded < 0 || rounded > static_cast<double>(largest)) {
    fail(field, "out of range (0 to " + std::to_string(largest) + " " + unit + ")");
  }
  return static_cast<std::uint64_t>(rounded);
}

std::uint32_t millivoltsOf(const Json& value, const std::string& field) {
  return static_cast<std::uint32_t>(
      wholeOf(numberOf(value, field), field, kMillivoltsPerVolt, kLargestSupplyMillivolts, "millivolts"));
}

std::vector<std::uint32_t> supplyPoints(const Json& value, const std::string& field) {
  std::vector<std::uint32_t> points;
  if (value.is_array()) {
    for (std::size_t index = 0; index < value.size(); ++index) {
      points.push_back(millivoltsOf(value[index], field + "[" + std::to_string(index) + "]"));
    }
  } else if (value.is_number()) {
    points.push_back(millivoltsOf(value, field));
  } else {
    onlyKeys(value, field, {"start", "stop", "step"});
    for (const char* key : {"start", "stop", "step"}) {
      if (!value.contains(key)) fail(child(field, key), "missing");
    }
    const std::uint32_t start = millivoltsOf(value["start"], child(field, "start"));
    const std::uint32_t stop = millivoltsOf(value["stop"], child(field, "stop"));
    const std::uint32_t step = millivoltsOf(value["step"], child(field, "step"));
    if (step == 0) fail(child(field, "step"), "must be above 0");
    if (stop < start) fail(child(field, "stop"), "must not be below start");
    for (std::uint32_t millivolts = start; millivolts <= stop; millivolts += step) points.push_back(millivolts);
  }
  if (points.empty()) fail(field, "holds no point");
  for (std::size_t index = 0; index < points.size(); ++index) {
    if (points[index] == 0) fail(field, "0 V is the supply off: no module answers there");
  }
  return points;
}

std::vector<std::uint32_t> amplitudePoints(const Json& value, const std::string& field) {
  std::vector<std::uint32_t> points;
  const Json list = value.is_array() ? value : Json::array({value});
  for (std::size_t index = 0; index < list.size(); ++index) {
    const std::string name = field + "[" + std::to_string(index) + "]";
    points.push_back(
        static_cast<std::uint32_t>(wholeOf(numberOf(list[index], name), name, 1.0, kLargestNoiseMillivolts, "mV")));
  }
  if (points.empty()) fail(field, "holds no amplitude");
  return points;
}

std::vector<std::uint32_t> frequencyPoints(const Json& value, const std::string& field) {
  if (value.is_object()) {
    onlyKeys(value, field, {"start", "stop", "points_per_decade"});
    for (const char* key : {"start", "stop", "points_per_decade"}) {
      if (!value.contains(key)) fail(child(field, key), "missing");
    }
    return logFrequencies(numberOf(value["start"], child(field, "start")),
                          numberOf(value["stop"], child(field, "stop")),
                          numberOf(value["points_per_decade"], child(field, "points_per_decade")));
  }
  std::vector<std::uint32_t> points;
  const Json list = value.is_array() ? value : Json::array({value});
  for (std::size_t index = 0; index < list.size(); ++index) {
    const std::string name = field + "[" + std::to_string(index) + "]";
    const auto hertz =
        static_cast<std::uint32_t>(wholeOf(numberOf(list[index], name), name, 1.0, kLargestNoiseHz, "Hz"));
    if (hertz == 0) fail(name, "must be above 0 Hz");
    points.push_back(hertz);
  }
  return points;
}

void readLimits(const Json& limits, SweepLimits& into) {
  const std::string field = "limits";
  onlyKeys(limits, field,
           {"alarms", "warnings", "link_flags", "module_supply_tolerance_v", "board_vcc_tolerance_v",
            "power_tolerance_db", "bias_tolerance_percent"});
  const auto tolerance = [&limits, &field](const char* key, double& target) {
    if (!limits.contains(key)) return;
    target = numberOf(limits[key], child(field, key));
    if (!(target >= 0) || !std::isfinite(target)) fail(child(field, key), "must be 0 or above");
  };
  if (limits.contains("alarms")) into.alarms = booleanOf(limits["alarms"], "limits.alarms");
  if (limits.contains("warnings")) into.warnings = booleanOf(limits["warnings"], "limits.warnings");
  if (limits.contains("link_flags")) into.linkFlags = booleanOf(limits["link_flags"], "limits.link_flags");
  tolerance("module_supply_tolerance_v", into.moduleSupplyToleranceV);
  tolerance("board_vcc_tolerance_v", into.boardVccToleranceV);
  tolerance("power_tolerance_db", into.powerToleranceDb);
  tolerance("bias_tolerance_percent", into.biasTolerancePercent);
}

}  // namespace

std::vector<std::uint32_t> logFrequencies(double start, double stop, double perDecade) {
  const std::string field = "noise.frequencies_hz";
  if (!(start >= 1) || start > static_cast<double>(kLargestNoiseHz)) fail(field + ".start", "must be 1 Hz or above");
  if (!(stop >= start) || stop > static_cast<double>(kLargestNoiseHz)) {
    fail(field + ".stop", "must be from start to " + std::to_string(kLargestNoiseHz) + " Hz");
  }
  if (!(perDecade > 0) || perDecade > kLargestPerDecade) fail(field + ".points_per_decade", "must be above 0");
  std::vector<std::uint32_t> points;
  const double decades = std::log10(stop / start);
  // Counted by index, so that rounding cannot add or lose the last point.
  const auto steps = static_cast<std::uint64_t>(std::floor(decades * perDecade + kWholeTolerance));
  for (std::uint64_t step = 0; step <= steps; ++step) {
    const auto hertz =
        static_cast<std::uint32_t>(std::lround(start * std::pow(10.0, static_cast<double>(step) / perDecade)));
    if (points.empty() || points.back() != hertz) points.push_back(hertz);
    if (points.size() > kMostPoints) fail(field, "too many frequencies");
  }
  return points;
}

SweepPlan planFromDocument(const Json& document) {
  SweepPlan plan;
  onlyKeys(document, "", {"bank", "nominal_supply_v", "supply_v", "noise", "dwell_s", "samples", "limits"});
  if (document.contains("bank")) {
    plan.bank = static_cast<std::uint32_t>(wholeOf(numberOf(document["bank"], "bank"), "bank", 1.0, 15, "banks"));
  }
  if (document.contains("nominal_supply_v")) {
    plan.nominalMillivolts = millivoltsOf(document["nominal_supply_v"], "nominal_supply_v");
    if (plan.nominalMillivolts == 0) fail("nominal_supply_v", "must be above 0 V");
  }
  plan.supplyMillivolts = {plan.nominalMillivolts};
  if (document.contains("supply_v")) plan.supplyMillivolts = supplyPoints(document["supply_v"], "supply_v");
  if (document.contains("noise")) {
    const Json& noise = document["noise"];
    onlyKeys(noise, "noise", {"amplitudes_mv", "frequencies_hz"});
    if (noise.contains("amplitudes_mv"))
      plan.amplitudesMillivolts = amplitudePoints(noise["amplitudes_mv"], "noise.amplitudes_mv");
    if (noise.contains("frequencies_hz"))
      plan.frequenciesHz = frequencyPoints(noise["frequencies_hz"], "noise.frequencies_hz");
  }
  const bool anyNoise =
      std::ranges::any_of(plan.amplitudesMillivolts, [](std::uint32_t amplitude) { return amplitude > 0; });
  if (anyNoise && plan.frequenciesHz.empty())
    fail("noise.frequencies_hz", "missing: the amplitudes above 0 need frequencies");
  if (document.contains("dwell_s")) {
    plan.dwellSeconds = numberOf(document["dwell_s"], "dwell_s");
    if (!(plan.dwellSeconds >= 0) || plan.dwellSeconds > kLongestDwellSeconds)
      fail("dwell_s", "must be from 0 to 3600 s");
  }
  if (document.contains("samples")) {
    plan.samples = static_cast<std::uint32_t>(
        wholeOf(numberOf(document["samples"], "samples"), "samples", 1.0, kMostSamples, "samples"));
    if (plan.samples == 0) fail("samples", "must be 1 or more");
  }
  if (document.contains("limits")) readLimits(document["limits"], plan.limits);
  if (sweepPoints(plan).size() > kMostPoints) fail("noise", "too many points");
  return plan;
}

nlohmann::ordered_json planDocument(const SweepPlan& plan) {
  nlohmann::ordered_json supplies = nlohmann::ordered_json::array();
  for (const std::uint32_t millivolts : plan.supplyMillivolts) supplies.push_back(millivolts / kMillivoltsPerVolt);
  return {
      {"bank", plan.bank},
      {"nominal_supply_v", plan.nominalMillivolts / kMillivoltsPerVolt},
      {"supply_v", supplies},
      {"noise", {{"amplitudes_mv", plan.amplitudesMillivolts}, {"frequencies_hz", plan.frequenciesHz}}},
      {"dwell_s", plan.dwellSeconds},
      {"samples", plan.samples},
      {"limits",
       {{"alarms", plan.limits.alarms},
        {"warnings", plan.limits.warnings},
        {"link_flags", plan.limits.linkFlags},
        {"module_supply_tolerance_v", plan.limits.moduleSupplyToleranceV},
        {"board_vcc_tolerance_v", plan.limits.boardVccToleranceV},
        {"power_tolerance_db", plan.limits.powerToleranceDb},
        {"bias_tolerance_percent", plan.limits.biasTolerancePercent}}},
  };
}

std::vector<StressSettings> sweepPoints(const SweepPlan& plan) {
  std::vector<std::uint32_t> amplitudes = plan.amplitudesMillivolts;
  std::ranges::sort(amplitudes);
  const auto [first, last] = std::ranges::unique(amplitudes);
  amplitudes.erase(first, last);
  const bool quietPoint = !amplitudes.empty() && amplitudes.front() == 0;
  std::vector<StressSettings> points;
  for (const std::uint32_t supply : plan.supplyMillivolts) {
    const auto millivolts = static_cast<std::uint16_t>(supply);
    if (quietPoint) points.push_back({millivolts, 0, 0});
    for (const std::uint32_t frequency : plan.frequenciesHz) {
      for (const std::uint32_t amplitude : amplitudes) {
        if (amplitude > 0) points.push_back({millivolts, static_cast<std::uint16_t>(amplitude), frequency});
      }
    }
  }
  return points;
}

StressSettings baselineSettings(const SweepPlan& plan) {
  return {static_cast<std::uint16_t>(plan.nominalMillivolts), 0, 0};
}

}  // namespace bravik::cli
