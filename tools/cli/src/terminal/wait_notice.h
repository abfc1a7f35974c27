// What a call that waits for the board is waiting for, shown on a terminal once the wait passes
// a second ("waiting for EEPROM_Read at 0x0012: 1.4 s"), redrawn in place by a thread of its own
// while the call blocks and cleared when it returns; and each retry as a line of its own. Shows
// nothing when its stream is no terminal.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>

namespace bravik::cli {

class WaitNotice {
 public:
  using Clock = std::chrono::steady_clock;

  WaitNotice(std::ostream& out, bool enabled);
  ~WaitNotice();
  WaitNotice(const WaitNotice&) = delete;
  WaitNotice& operator=(const WaitNotice&) = delete;

  // A call that may wait starts; `what` names the exchange ("EEPROM_Read at 0x0012").
  void begin(std::string what);
  // The call returned. Returns whether a notice was drawn (and cleared): a line that the caller
  // keeps on the same row, such as a progress bar, must be drawn again.
  bool end();

  // A line of its own: "bravik: FAILURE after 3.0 s; connecting again (retry 2)", with FAILURE
  // such as "EEPROM_Read at 0x0012 failed".
  void retry(std::string_view failure, Clock::duration waited, std::size_t count);

  [[nodiscard]] bool enabled() const { return enabled_; }

  // "waiting for WHAT: 1.4 s" and the retry line, without terminal control characters.
  [[nodiscard]] static std::string waitingText(std::string_view what, Clock::duration waited);
  [[nodiscard]] static std::string retryText(std::string_view failure, Clock::duration waited, std::size_t count);

  // How long a call waits before its notice shows.
  static constexpr Clock::duration kShowAfter = std::chrono::seconds(1);

 private:
  void watch();
  void clearLocked();

  std::ostream& out_;
  bool enabled_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool stopping_ = false;
  bool active_ = false;
  std::string what_;
  Clock::time_point started_;
  std::size_t drawnWidth_ = 0;
  std::thread watcher_;
};

// Marks one call as waiting for the board for the life of the object.
class WaitScope {
 public:
  WaitScope(WaitNotice& notice, std::string what) : notice_(notice) { notice_.begin(std::move(what)); }
  ~WaitScope() { notice_.end(); }
  WaitScope(const WaitScope&) = delete;
  WaitScope& operator=(const WaitScope&) = delete;

 private:
  WaitNotice& notice_;
};

}  // namespace bravik::cli
