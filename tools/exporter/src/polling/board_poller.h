// One board polled on a thread of its own, in a library slot of its own, on its own schedule:
// a silent or failing board holds neither another board nor a scrape.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "config/exporter_config.h"
#include "module/module_source.h"
#include "polling/backoff.h"
#include "polling/board_state.h"

namespace bravik::exporter {

// How long a module's identity is trusted while the board stays connected: then the whole
// image is read again, so that a module swapped between two polls shows its own vendor.
inline constexpr std::chrono::minutes kIdentityRereadInterval{5};

class BoardPoller {
 public:
  BoardPoller(BoardConfig config, std::uint16_t slot, std::shared_ptr<BoardState> state);
  ~BoardPoller();
  BoardPoller(const BoardPoller&) = delete;
  BoardPoller& operator=(const BoardPoller&) = delete;

  void start();
  // Asks the thread to end, without waiting: for stopping many pollers at once.
  void requestStop();
  // Ends a call the thread is waiting in and joins it; the slot is empty afterwards.
  void stop();

 private:
  void run();
  // Waits until `when` or a stop; false on a stop.
  bool waitUntil(std::chrono::steady_clock::time_point when);
  bool stopRequested();
  // One poll: connects first when the slot has no connection. Gives the reason of a failure, or
  // nothing on success.
  [[nodiscard]] std::string pollOnce(std::optional<BoardReadings>& result);
  void pollModule(BoardReadings& readings);
  void dropConnection();
  void report(const std::string& failure);

  BoardConfig config_;
  std::uint16_t slot_;
  std::shared_ptr<BoardState> state_;
  PollStatus status_;
  ModuleSource module_;
  std::chrono::steady_clock::time_point identityRead_;
  Backoff backoff_;
  bool connected_ = false;
  std::string lastFailure_;  // what the log last said, so that it speaks only of changes
  std::string lastModuleProblem_;

  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::atomic<bool> finished_{false};
  std::thread thread_;
};

}  // namespace bravik::exporter
