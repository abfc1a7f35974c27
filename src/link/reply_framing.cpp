#include "link/reply_framing.h"

#include <algorithm>
#include <atomic>

namespace bravik::link {
namespace {

std::atomic<std::chrono::milliseconds::rep> settleMilliseconds{kReplySettle.count()};

}  // namespace

std::chrono::milliseconds replySettle() noexcept {
  return std::chrono::milliseconds{settleMilliseconds.load(std::memory_order_relaxed)};
}

void setReplySettleForTesting(std::chrono::milliseconds settle) noexcept {
  settleMilliseconds.store(settle.count(), std::memory_order_relaxed);
}

void ReplyExpectations::showedSize(ReplyKind kind, std::size_t size) noexcept {
  Learned& learned = of(kind);
  learned.size = size;
  endShortRun(learned);
}

void ReplyExpectations::replySizeDiffered(ReplyKind kind, std::size_t expected, std::size_t received) noexcept {
  Learned& learned = of(kind);
  if (received > expected) {
    // A longer reply raises the expectation at once: its tail would trail into the next exchange.
    showedSize(kind, received);
  } else {
    // A shorter one lowers it only when the board keeps to it, so that one late piece costs a
    // settle time and not a wrong value on every exchange after it.
    learned.largestShort = std::max(learned.largestShort, received);
    if (++learned.shortRun >= kShortRepliesToLearn) showedSize(kind, learned.largestShort);
  }
}

void ReplyExpectations::lateTailArrived(std::size_t count) noexcept {
  latest_.received += count;
  if (latest_.received > latest_.expected) {
    showedSize(latest_.kind, latest_.received);
  } else if (latest_.received == latest_.expected) {
    // The short reply was whole after all, only slower than the settle time: a smaller size that
    // it taught is taken back.
    Learned& learned = of(latest_.kind);
    endShortRun(learned);
    if (learned.size != 0 && learned.size < latest_.received) learned.size = latest_.received;
  }
}

}  // namespace bravik::link
