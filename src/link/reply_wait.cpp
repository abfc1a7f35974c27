#include "link/reply_wait.h"

#include <atomic>

namespace bravik::link {
namespace {

std::atomic<std::chrono::milliseconds::rep> replyWaitMilliseconds{kReplyWait.count()};

}  // namespace

std::chrono::milliseconds replyWait() noexcept {
  return std::chrono::milliseconds{replyWaitMilliseconds.load(std::memory_order_relaxed)};
}

void setReplyWaitForTesting(std::chrono::milliseconds wait) noexcept {
  replyWaitMilliseconds.store(wait.count(), std::memory_order_relaxed);
}

}  // namespace bravik::link
