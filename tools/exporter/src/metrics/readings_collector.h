// The readings series, made at each scrape from the latest poll of every board that is up: a
// board that is down has none, so no reading outlives its board.
#pragma once

#include <memory>
#include <vector>

#include <prometheus/collectable.h>
#include <prometheus/metric_family.h>

#include "polling/board_state.h"

namespace bravik::exporter {

class ReadingsCollector : public prometheus::Collectable {
 public:
  explicit ReadingsCollector(std::vector<std::shared_ptr<const BoardState>> boards) : boards_(std::move(boards)) {}

  [[nodiscard]] std::vector<prometheus::MetricFamily> Collect() const override;

 private:
  std::vector<std::shared_ptr<const BoardState>> boards_;
};

}  // namespace bravik::exporter
