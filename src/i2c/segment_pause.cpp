#include "i2c/segment_pause.h"

#include <atomic>

namespace bravik::i2c {
namespace {

std::atomic<std::chrono::milliseconds::rep> pauseMilliseconds{kFullSegmentPause.count()};

}  // namespace

std::chrono::milliseconds fullSegmentPause() noexcept {
  return std::chrono::milliseconds{pauseMilliseconds.load(std::memory_order_relaxed)};
}

void setFullSegmentPauseForTesting(std::chrono::milliseconds pause) noexcept {
  pauseMilliseconds.store(pause.count(), std::memory_order_relaxed);
}

}  // namespace bravik::i2c
