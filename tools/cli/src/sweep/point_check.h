// A point's samples summed up (minimum, mean and maximum of each reading, the flags raised in
// any sample) and held to the plan's limits: each limit it misses becomes a reason.
#pragma once

#include <vector>

#include "sweep/module_adapter.h"
#include "sweep/sweep_plan.h"
#include "sweep/sweep_results.h"

namespace bravik::cli {

struct PointSample {
  double boardVccV = 0;
  ModuleSnapshot module;
};

// Fills the spreads, lanes and flags of `point` from its samples.
void summarise(const std::vector<PointSample>& samples, PointResult& point);

// Sets `passed` and `reasons`. The baseline itself is judged with `baseline` null: the limits
// that compare with it do not apply to it.
void judge(PointResult& point, const PointResult* baseline, const SweepLimits& limits);

}  // namespace bravik::cli
