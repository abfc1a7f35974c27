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

std::size_t ReplyExpectations::expectedBytes(const ReplyShape& shape) const noexcept {
  const Learned& learned = of(shape.kind);
  return std::max(shape.needed, learned.size != 0 ? learned.size : shape.frameSize);
}

void ReplyExpectations::showedSize(ReplyKind kind, std::size_t size) noexcept {
  Learned& learned = of(kind);
  learned.size = size;
  endShortRun(learned);
}

void ReplyExpectations::exchangeEnded(const ReplyShape& shape, std::size_t received, bool gathered) noexcept {
  latest_ = LatestExchange{};
  if (!gathered) return;  // a failed exchange shows nothing of the board's reply size
  const std::size_t expected = expectedBytes(shape);
  latest_ = {true, shape.kind, expected, received};
  Learned& learned = of(shape.kind);
  if (received > expected) {
    // A longer reply raises the expectation at once: its tail would trail into the next exchange.
    showedSize(shape.kind, received);
  } else if (received == expected) {
    endShortRun(learned);
  } else {
    // A shorter one lowers it only when the board keeps to it, so that one late piece costs a
    // settle time and not a wrong value on every exchange after it.
    learned.largestShort = std::max(learned.largestShort, received);
    if (++learned.shortRun >= kShortRepliesToLearn) showedSize(shape.kind, learned.largestShort);
  }
}

void ReplyExpectations::lateBytesDiscarded(std::size_t count) noexcept {
  if (!latest_.known || count == 0) return;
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
