// A sweep plan: the supply and noise points to put on a module, how long to let each settle,
// how many samples to take, and the limits each point is held to. Read from a plan document (the
// YAML or JSON of a plan file, with the command line's flags laid over it) and expanded into the
// settings of every point, in the order they run.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "model/stress_settings.h"

namespace bravik::cli {

struct SweepLimits {
  bool alarms = true;                    // no module alarm flag raised
  bool warnings = false;                 // no module warning flag raised
  bool linkFlags = true;                 // no RX LOS, TX fault or CDR loss of lock where the module reports them
  double moduleSupplyToleranceV = 0.15;  // the module's mean supply reading from the set point
  double boardVccToleranceV = 0.15;      // the board's mean VCC reading from the set point
  double powerToleranceDb = 1.0;         // mean TX and RX power per lane from the baseline's
  double biasTolerancePercent = 10.0;    // mean TX bias per lane from the baseline's
};

struct SweepPlan {
  std::uint32_t bank = 0;
  std::uint32_t nominalMillivolts = 3300;
  std::vector<std::uint32_t> supplyMillivolts{3300};
  std::vector<std::uint32_t> amplitudesMillivolts{0};  // 0: the point without noise
  std::vector<std::uint32_t> frequenciesHz;
  double dwellSeconds = 0.5;
  std::uint32_t samples = 5;
  SweepLimits limits;
};

// A plan that cannot run; the text names the field: "noise.frequencies_hz.stop: ...".
class PlanError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Throws PlanError for an unknown field, a value of the wrong kind or out of what the board takes.
[[nodiscard]] SweepPlan planFromDocument(const nlohmann::json& document);

// The plan as a document that planFromDocument reads back to the same plan, every list expanded.
[[nodiscard]] nlohmann::ordered_json planDocument(const SweepPlan& plan);

// Every point but the baseline, in the order they run: each supply, and at each supply first the
// point without noise (when the amplitudes hold 0), then each frequency with each amplitude from
// the lowest up.
[[nodiscard]] std::vector<StressSettings> sweepPoints(const SweepPlan& plan);

// The baseline: nominal supply, no noise.
[[nodiscard]] StressSettings baselineSettings(const SweepPlan& plan);

// Frequencies from `start` to `stop` hertz, `perDecade` a decade evenly on a log axis, in whole
// hertz without repeats. Throws PlanError.
[[nodiscard]] std::vector<std::uint32_t> logFrequencies(double start, double stop, double perDecade);

}  // namespace bravik::cli
