#include "sweep/sweep_results.h"

#include <cmath>
#include <limits>

#include "parsing/stress_text.h"

namespace bravik::cli {
namespace {

using Json = nlohmann::ordered_json;

constexpr double kMissing = std::numeric_limits<double>::quiet_NaN();

Json number(double value) { return std::isfinite(value) ? Json(value) : Json(nullptr); }

double numberFrom(const nlohmann::json& value) { return value.is_number() ? value.get<double>() : kMissing; }

Json spreadJson(const Spread& spread) {
  return {{"min", number(spread.min)}, {"mean", number(spread.mean)}, {"max", number(spread.max)}};
}

Spread spreadFrom(const nlohmann::json& json) {
  return {numberFrom(json.at("min")), numberFrom(json.at("mean")), numberFrom(json.at("max"))};
}

Json flagJson(const std::optional<bool>& flag) { return flag ? Json(*flag) : Json(nullptr); }

std::optional<bool> flagFrom(const nlohmann::json& json) {
  return json.is_boolean() ? std::optional<bool>(json.get<bool>()) : std::nullopt;
}

Json pointJson(const PointResult& point) {
  Json lanes = Json::array();
  for (const LaneResult& lane : point.lanes) {
    lanes.push_back({{"tx_bias_ma", spreadJson(lane.txBiasMa)},
                     {"tx_power_mw", spreadJson(lane.txPowerMw)},
                     {"rx_power_mw", spreadJson(lane.rxPowerMw)},
                     {"rx_los", flagJson(lane.rxLos)},
                     {"tx_fault", flagJson(lane.txFault)},
                     {"loss_of_lock", flagJson(lane.lossOfLock)}});
  }
  return {
      {"index", point.index},
      {"settings",
       {{"supply_v", point.settings.supplyMillivolts / kMillivoltsPerVolt},
        {"noise_amplitude_mv", point.settings.noiseAmplitudeMillivolts},
        {"noise_frequency_hz", point.settings.noiseFrequencyHz}}},
      {"started_at", point.startedAt},
      {"seconds", point.seconds},
      {"module_answered", point.moduleAnswered},
      {"board", {{"vcc_v", spreadJson(point.boardVccV)}}},
      {"module",
       {{"supply_v", spreadJson(point.moduleSupplyV)},
        {"temperature_c", spreadJson(point.moduleTemperatureC)},
        {"lanes", lanes}}},
      {"flags", {{"alarms", point.alarms}, {"warnings", point.warnings}}},
      {"verdict", point.passed ? "pass" : "fail"},
      {"reasons", point.reasons},
  };
}

PointResult pointFrom(const nlohmann::json& json) {
  PointResult point;
  point.index = json.at("index").get<std::size_t>();
  const auto& settings = json.at("settings");
  point.settings.supplyMillivolts =
      static_cast<std::uint16_t>(std::lround(settings.at("supply_v").get<double>() * kMillivoltsPerVolt));
  point.settings.noiseAmplitudeMillivolts = settings.at("noise_amplitude_mv").get<std::uint16_t>();
  point.settings.noiseFrequencyHz = settings.at("noise_frequency_hz").get<std::uint32_t>();
  point.startedAt = json.at("started_at").get<std::string>();
  point.seconds = json.at("seconds").get<double>();
  point.moduleAnswered = json.at("module_answered").get<bool>();
  point.boardVccV = spreadFrom(json.at("board").at("vcc_v"));
  const auto& module = json.at("module");
  point.moduleSupplyV = spreadFrom(module.at("supply_v"));
  point.moduleTemperatureC = spreadFrom(module.at("temperature_c"));
  for (const auto& lane : module.at("lanes")) {
    point.lanes.push_back({spreadFrom(lane.at("tx_bias_ma")), spreadFrom(lane.at("tx_power_mw")),
                           spreadFrom(lane.at("rx_power_mw")), flagFrom(lane.at("rx_los")),
                           flagFrom(lane.at("tx_fault")), flagFrom(lane.at("loss_of_lock"))});
  }
  point.alarms = json.at("flags").at("alarms").get<std::vector<std::string>>();
  point.warnings = json.at("flags").at("warnings").get<std::vector<std::string>>();
  point.passed = json.at("verdict").get<std::string>() == "pass";
  point.reasons = json.at("reasons").get<std::vector<std::string>>();
  return point;
}

}  // namespace

std::string settingsText(const StressSettings& settings) {
  const std::string noise = settings.noiseAmplitudeMillivolts == 0
                                ? std::string("noise off")
                                : std::to_string(settings.noiseAmplitudeMillivolts) + " mV at " +
                                      std::to_string(settings.noiseFrequencyHz) + " Hz";
  return voltsText(settings.supplyMillivolts) + " V, " + noise;
}

std::string pointName(std::size_t index, const StressSettings& settings) {
  return (index == 0 ? std::string("baseline") : "point " + std::to_string(index)) + ": " + settingsText(settings);
}

bool BoardResults::passed() const {
  if (!stopped.empty() || !baseline || !baseline->passed || points.size() != plannedPoints) return false;
  for (const PointResult& point : points) {
    if (!point.passed) return false;
  }
  return true;
}

nlohmann::ordered_json resultsJson(const BoardResults& results) {
  Json points = Json::array();
  std::size_t failed = 0;
  for (const PointResult& point : results.points) {
    points.push_back(pointJson(point));
    failed += point.passed ? 0 : 1;
  }
  return {
      {"schema", kResultsSchema},
      {"board", results.board},
      {"module",
       {{"type", results.module.type},
        {"description", results.module.description},
        {"vendor", results.module.vendor},
        {"part_number", results.module.partNumber},
        {"serial_number", results.module.serialNumber},
        {"lanes", results.module.lanes}}},
      {"plan", planDocument(results.plan)},
      {"started_at", results.startedAt},
      {"finished_at", results.finishedAt},
      {"verdict", results.verdict()},
      {"stopped", results.stopped.empty() ? Json(nullptr) : Json(results.stopped)},
      {"summary", {{"planned", results.plannedPoints}, {"run", results.points.size()}, {"failed", failed}}},
      {"baseline", results.baseline ? pointJson(*results.baseline) : Json(nullptr)},
      {"points", points},
  };
}

BoardResults resultsFromJson(const nlohmann::json& json) {
  try {
    if (!json.is_object() || json.value("schema", "") != kResultsSchema) {
      throw PlanError(std::string("not sweep results (no \"schema\": \"") + kResultsSchema + "\")");
    }
    BoardResults results;
    results.board = json.at("board").get<std::string>();
    const auto& module = json.at("module");
    results.module = {module.at("type").get<std::string>(),          module.at("description").get<std::string>(),
                      module.at("vendor").get<std::string>(),        module.at("part_number").get<std::string>(),
                      module.at("serial_number").get<std::string>(), module.at("lanes").get<std::size_t>()};
    results.plan = planFromDocument(json.at("plan"));
    results.startedAt = json.at("started_at").get<std::string>();
    results.finishedAt = json.at("finished_at").get<std::string>();
    results.stopped = json.at("stopped").is_string() ? json.at("stopped").get<std::string>() : "";
    results.plannedPoints = json.at("summary").at("planned").get<std::size_t>();
    if (!json.at("baseline").is_null()) results.baseline = pointFrom(json.at("baseline"));
    for (const auto& point : json.at("points")) results.points.push_back(pointFrom(point));
    return results;
  } catch (const nlohmann::json::exception& error) {
    throw PlanError(std::string("results.json: ") + error.what());
  }
}

}  // namespace bravik::cli
