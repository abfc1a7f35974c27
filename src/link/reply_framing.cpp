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

bool ReplyExpectations::replyOfAnotherSize(const ReplyTarget& target, const GatheredReply& reply) noexcept {
  const std::size_t entry = target.entry;
  const std::size_t received = reply.received;
  latestEntry_ = kNoEntry;
  owed_ = 0;
  const bool cutShort = target.known && received != 0 && received < target.expected;
  if (cutShort) {
    // The rest of a reply whose head came, later than the exchange waited for it: owed, and
    // waited for before the next request goes out, so that it is never read as that request's
    // reply. A reply of which nothing came is not waited for: it may never come.
    owed_ = static_cast<std::uint16_t>(target.expected - received);
    owingEntry_ = entry;
  }
  if (!reply.complete || cutShort) return false;
  if (!target.known) {
    // The first reply of its size, or one after a reply put the size in doubt: it was gathered
    // until the board fell quiet, and shows the board's size.
    learn(entry, received);
    latestEntry_ = entry;
    return true;
  }
  if (received == target.expected) {
    latestEntry_ = entry;
    return true;
  }
  // Longer than the board's size, gathered until quiet, so that nothing of it is left: the size
  // is in doubt until the next reply of this entry shows it anew.
  doubted_ = entry;
  return false;
}

void ReplyExpectations::lateTailArrived(std::size_t count) noexcept {
  const std::size_t paid = std::min<std::size_t>(count, owed_);
  owed_ = static_cast<std::uint16_t>(owed_ - paid);
  if (count == paid) return;
  // More came than owed: the reply before was longer than it seemed, and the next exchange of
  // its entry shows the size anew.
  const std::size_t longer = paid != 0 ? owingEntry_ : latestEntry_;
  if (longer != kNoEntry) doubted_ = longer;
  latestEntry_ = kNoEntry;
}

}  // namespace bravik::link
