#include "link/reply_framing.h"

#include <algorithm>
#include <atomic>

namespace bravik::link {
namespace {

std::atomic<std::chrono::milliseconds::rep> settleMilliseconds{kReplySettle.count()};

constexpr std::size_t kLargestSize = UINT16_MAX;

}  // namespace

std::chrono::milliseconds replySettle() noexcept {
  return std::chrono::milliseconds{settleMilliseconds.load(std::memory_order_relaxed)};
}

void setReplySettleForTesting(std::chrono::milliseconds settle) noexcept {
  settleMilliseconds.store(settle.count(), std::memory_order_relaxed);
}

void ReplyExpectations::learn(std::size_t entry, std::size_t size) noexcept {
  sizes_[entry] = static_cast<std::uint16_t>(std::clamp<std::size_t>(size, 1, kLargestSize));
  if (doubted_ == entry) doubted_ = kNoEntry;
}

bool ReplyExpectations::exchangeEnded(const ReplyShape& shape, const ReplyTarget& target,
                                      const GatheredReply& reply) noexcept {
  const std::size_t entry = entryOf(shape);
  const std::size_t received = reply.received;
  latestEntry_ = kNoEntry;
  if (!reply.complete) {
    // The rest of a reply whose head came may still come, after the call has given up: where the
    // board has shown its size, the next exchange takes it off its own reply's head. A reply of
    // which nothing came is not waited for (it may never come). An exchange that began by taking
    // owed bytes may have taken its own reply's instead: nothing is owed after it, and the size
    // is in doubt.
    owed_ = 0;
    if (!target.known) return false;
    if (target.owed != 0) {
      doubted_ = entry;
    } else if (received != 0 && received < target.expected) {
      owed_ = static_cast<std::uint16_t>(target.expected - received);
    }
    return false;
  }
  owed_ = 0;
  if (!target.known) {
    // The first reply of its size, or one after a reply put the size in doubt: it was gathered
    // until the board fell quiet, or arrived whole at once, and shows the board's size.
    learn(entry, received);
    latestEntry_ = entry;
    return true;
  }
  if (received == target.expected) {
    latestEntry_ = entry;
    return true;
  }
  if (received < target.expected && target.owed == 0) {
    // A tail later than the settle time: it is owed, and taken off the next reply's head.
    owed_ = static_cast<std::uint16_t>(target.expected - received);
    return false;
  }
  // Longer than the board's size (gathered until quiet, so nothing of it is left), or short
  // again right after bytes owed were taken: the stream is in step once more, and the size in
  // doubt until the next reply of this entry shows it anew.
  doubted_ = entry;
  return false;
}

void ReplyExpectations::lateTailArrived(std::size_t count) noexcept {
  const std::size_t paid = std::min<std::size_t>(count, owed_);
  owed_ = static_cast<std::uint16_t>(owed_ - paid);
  if (count == paid || latestEntry_ == kNoEntry) return;
  // The latest reply, taken as whole, was longer: its tail came later than its exchange waited.
  // The next exchange of its entry shows the size anew.
  doubted_ = latestEntry_;
  latestEntry_ = kNoEntry;
}

}  // namespace bravik::link
