// The boards' series from their latest state: the poll series of every board, the readings of
// each board that is up. A board that is down has no readings, so no reading outlives its board.
#pragma once

#include <memory>
#include <vector>

#include <prometheus/metric_family.h>

#include "polling/board_state.h"

namespace bravik::exporter {

// The families that have series, in the order of metric_names.h.
[[nodiscard]] std::vector<prometheus::MetricFamily> boardFamilies(
    const std::vector<std::shared_ptr<const BoardState>>& boards);

}  // namespace bravik::exporter
