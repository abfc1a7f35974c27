// What a sweep found on one board: the module's identity, the baseline, and per point the
// settings, the board's VCC, the module's readings over the samples (minimum, mean and maximum,
// per lane), the flags raised, the verdict and its reasons. As results.json holds it
// (docs/sweep.md describes the schema) and read back from it to resume a run.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "model/stress_settings.h"
#include "sweep/module_adapter.h"
#include "sweep/sweep_plan.h"

namespace bravik::cli {

// Over the samples that had the value; all NaN (null in JSON) when none had it.
struct Spread {
  double min = 0;
  double mean = 0;
  double max = 0;
};

struct LaneResult {
  Spread txBiasMa;
  Spread txPowerMw;
  Spread rxPowerMw;
  // Raised in any sample; empty where the module does not report the flag.
  std::optional<bool> rxLos;
  std::optional<bool> txFault;
  std::optional<bool> lossOfLock;
};

struct PointResult {
  std::size_t index = 0;  // 0 is the baseline; the points count from 1
  StressSettings settings;
  std::string startedAt;  // UTC, ISO 8601
  double seconds = 0;     // from the settings written to the last sample
  bool moduleAnswered = true;
  Spread boardVccV;
  Spread moduleSupplyV;
  Spread moduleTemperatureC;
  std::vector<LaneResult> lanes;
  std::vector<std::string> alarms;  // raised in any sample, each named once
  std::vector<std::string> warnings;
  bool passed = false;
  std::vector<std::string> reasons;  // why it failed; empty when it passed
};

struct BoardResults {
  std::string board;  // HOST:PORT
  ModuleIdentity module;
  SweepPlan plan;
  std::string startedAt;
  std::string finishedAt;
  std::optional<PointResult> baseline;
  std::vector<PointResult> points;
  std::size_t plannedPoints = 0;
  // Why the run ended before its last point ("interrupted", "SetPower failed on board ..."),
  // empty when it ran through.
  std::string stopped;

  // "pass" only when every planned point ran and passed, "fail" otherwise.
  [[nodiscard]] bool passed() const;
  [[nodiscard]] std::string verdict() const { return passed() ? "pass" : "fail"; }
};

// "3.3 V, noise off", "3.3 V, 50 mV at 1000 Hz".
[[nodiscard]] std::string settingsText(const StressSettings& settings);
// "baseline: 3.3 V, noise off", "point 4: 3.3 V, 50 mV at 1000 Hz".
[[nodiscard]] std::string pointName(std::size_t index, const StressSettings& settings);

inline constexpr const char* kResultsSchema = "bravik-sweep-results/1";

[[nodiscard]] nlohmann::ordered_json resultsJson(const BoardResults& results);
// Throws PlanError for a document that is not results of this schema.
[[nodiscard]] BoardResults resultsFromJson(const nlohmann::json& json);

}  // namespace bravik::cli
