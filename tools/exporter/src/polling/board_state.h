// What a board's poller shares with the renderer of the exposition: how its polls go, and the
// latest readings, or none while the board is down. The lock is held only to swap in a poll's
// result or to read it out; a shared ChangeCount says, without the lock, whether anything did.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "polling/board_readings.h"

namespace bravik::exporter {

// The board's poll series, which stay while it is down. Before its first poll ends only `up`
// (0) and `failures` (0) are served: no timestamp claims a poll that has not happened.
struct PollStatus {
  bool polled = false;  // a poll has ended
  bool up = false;
  double durationSeconds = 0;     // the last poll's
  double failures = 0;            // counted since the poller started
  double lastPollSeconds = 0;     // Unix time the last poll ended
  double lastSuccessSeconds = 0;  // Unix time the last successful poll ended; 0: none yet
};

// Counts the publishes of many boards together, for whoever renders them.
using ChangeCount = std::atomic<std::uint64_t>;

class BoardState {
 public:
  explicit BoardState(std::string name, std::shared_ptr<ChangeCount> changes = nullptr)
      : name_(std::move(name)), changes_(std::move(changes)) {}

  [[nodiscard]] const std::string& name() const { return name_; }

  // A poll's end: its status, with its readings on success or none on failure.
  void publish(const PollStatus& status, std::optional<BoardReadings> readings) {
    {
      const std::lock_guard lock(mutex_);
      status_ = status;
      latest_ = std::move(readings);
    }
    if (changes_) changes_->fetch_add(1, std::memory_order_release);
  }

  [[nodiscard]] PollStatus status() const {
    const std::lock_guard lock(mutex_);
    return status_;
  }

  // Calls `visit(const PollStatus&, const BoardReadings*)`, the readings null while the board is down.
  template <typename Visit>
  void visit(Visit visitor) const {
    const std::lock_guard lock(mutex_);
    visitor(status_, latest_ ? &*latest_ : nullptr);
  }

 private:
  std::string name_;
  std::shared_ptr<ChangeCount> changes_;
  mutable std::mutex mutex_;
  PollStatus status_;
  std::optional<BoardReadings> latest_;
};

}  // namespace bravik::exporter
