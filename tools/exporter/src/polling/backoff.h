// The wait before the next attempt after failed polls: 1 s, doubling to at most 30 s, back to
// 1 s after a poll that succeeds.
#pragma once

#include <algorithm>
#include <chrono>

namespace bravik::exporter {

class Backoff {
 public:
  static constexpr std::chrono::milliseconds kFirst{1000};
  static constexpr std::chrono::milliseconds kLongest{30'000};

  // The wait after one more failure.
  [[nodiscard]] std::chrono::milliseconds afterFailure() {
    const std::chrono::milliseconds wait = next_;
    next_ = std::min(next_ * 2, kLongest);
    return wait;
  }

  void reset() { next_ = kFirst; }

 private:
  std::chrono::milliseconds next_ = kFirst;
};

}  // namespace bravik::exporter
