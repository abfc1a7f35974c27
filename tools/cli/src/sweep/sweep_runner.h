// One board's sweep: the module read, the baseline at the nominal supply without noise, then
// every point of the plan (settings written, a dwell, the samples, the verdict), and the nominal
// supply without noise written back however the run ends: through, on a failed exchange, on
// Ctrl-C or SIGTERM (said on stderr). Runs on the caller's thread, on the caller's slot.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "board/connected_slot.h"
#include "state/stress_state.h"
#include "sweep/sweep_plan.h"
#include "sweep/sweep_results.h"

namespace bravik::cli {

struct SweepHooks {
  // Checked before every exchange and during the dwell: true ends the run ("interrupted").
  std::function<bool()> stopRequested = [] { return false; };
  // After each point (the baseline too), with the results so far.
  std::function<void(const BoardResults&, const PointResult&)> pointDone = [](const BoardResults&, const PointResult&) {
  };
  // A line for stderr ("restored supply 3.3 V and noise off on board ..."), without "bravik: ";
  // empty: straight to stderr.
  std::function<void(const std::string&)> note;
};

// `resumed`: the results of an earlier run of the same plan on the same board; its points are
// kept and the run continues after the last of them. Never throws for the board: a failure ends
// the run with `stopped` saying why.
[[nodiscard]] BoardResults runSweep(ConnectedSlot& slot, const SweepPlan& plan, std::optional<StressState> state,
                                    const SweepHooks& hooks, std::optional<BoardResults> resumed = std::nullopt);

}  // namespace bravik::cli
