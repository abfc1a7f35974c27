// What a board's poller shares with the scrapes: the latest readings, or none while the board
// is down. A scrape copies nothing and waits for no exchange: the lock is held only to swap in
// a poll's result or to read it out.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "polling/board_readings.h"

namespace bravik::exporter {

class BoardState {
 public:
  explicit BoardState(std::string name) : name_(std::move(name)) {}

  [[nodiscard]] const std::string& name() const { return name_; }

  void publish(BoardReadings readings) {
    const std::lock_guard lock(mutex_);
    latest_ = std::move(readings);
  }

  void clear() {
    const std::lock_guard lock(mutex_);
    latest_.reset();
  }

  // Calls `visit(const BoardReadings&)` with the latest readings, when there are any.
  template <typename Visit>
  void withLatest(Visit visit) const {
    const std::lock_guard lock(mutex_);
    if (latest_) visit(*latest_);
  }

 private:
  std::string name_;
  mutable std::mutex mutex_;
  std::optional<BoardReadings> latest_;
};

}  // namespace bravik::exporter
