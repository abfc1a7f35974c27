// Where a reply ends. The protocol gives a reply no length, and a board may send one in pieces,
// so each connection keeps the reply size its board has shown for each kind of exchange and
// transfer byte count, and the bytes that its latest reply still owes: the next exchange waits
// for those before its request goes out, then gathers exactly the size it expects, so that no
// piece of one reply is decoded as the next. A reply that does not fit a size the board has shown
// fails its call instead of being guessed at.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>

namespace bravik::link {

// The kinds of exchange whose replies a board may size differently.
enum class ReplyKind : std::uint8_t { registerRead, registerWrite, i2cRead, i2cWrite };

// What one exchange asks of its reply.
struct ReplyShape {
  ReplyKind kind;
  // Reply bytes that the call decodes, or 1 when only the reply's arrival counts.
  std::size_t needed;
  // The size that the frame's kind gives a reply before the board has shown another: a register
  // frame's 3 bytes, an I2C frame's count (at least 1).
  std::size_t frameSize;
  // The transfer's byte count, which may decide the board's reply size: an I2C frame's count
  // (0 to 255, a write segment's at most 64); 0 for a register frame.
  std::size_t count = 0;
};

// How long an exchange whose needed bytes are in waits for each further piece of its reply.
inline constexpr std::chrono::milliseconds kReplySettle{30};

[[nodiscard]] std::chrono::milliseconds replySettle() noexcept;

// Internal test hook, not exported: changes the settle time of every exchange from now on.
void setReplySettleForTesting(std::chrono::milliseconds settle) noexcept;

// What an exchange is to gather, decided before its request goes out.
struct ReplyTarget {
  std::size_t expected;  // reply bytes, never fewer than the exchange needs
  // The board has shown this size: a reply of any other size fails. Otherwise the reply is
  // gathered until the board has been quiet for the settle time, and shows the size.
  bool known;
  std::size_t entry;  // of the connection's sizes: the exchange's kind and count
};

// How the gathering of one reply ended.
struct GatheredReply {
  std::size_t received = 0;
  bool complete = false;  // the needed bytes came
};

// The reply sizes one connection's board has shown, and what its latest reply still owes. Read
// and changed only by the call that holds the connection's slot; each Connect starts afresh.
class ReplyExpectations {
 public:
  [[nodiscard]] ReplyTarget targetFor(const ReplyShape& shape) const noexcept {
    const std::size_t entry = entryOf(shape);
    const std::uint16_t size = sizes_[entry];
    const std::size_t guess = size != 0 ? size : shape.frameSize;
    return {guess > shape.needed ? guess : shape.needed, size != 0 && doubted_ != entry, entry};
  }

  // Whether the exchange succeeds with the reply it gathered; learns from it either way. Inline
  // for the common end, a whole reply of the size shown; nothing is owed then, as the exchange
  // waited for what was owed before its request went out.
  [[nodiscard]] bool exchangeEnded(const ReplyTarget& target, const GatheredReply& reply) noexcept {
    if (target.known && reply.complete && reply.received == target.expected) {
      latestEntry_ = target.entry;
      return true;
    }
    return replyOfAnotherSize(target, reply);
  }

  // `count` bytes were waiting before the next request went out: what the latest reply owed,
  // and past that a tail that came later than its exchange waited.
  void lateBytesDiscarded(std::size_t count) noexcept {
    if (count != 0) lateTailArrived(count);
  }

  // Bytes of the latest reply still to come, which the next exchange waits for before its
  // request goes out.
  [[nodiscard]] std::size_t owed() const noexcept { return owed_; }

  // The owed bytes did not come within that wait: the board cut its reply short. Nothing is
  // owed any more, and the size of that reply's kind and count is in doubt.
  void owedBytesNeverCame() noexcept {
    owed_ = 0;
    doubted_ = owingEntry_;
  }

 private:
  // One entry per register kind, per I2C read count (0 to 255), per I2C write segment count (0 to 64).
  static constexpr std::size_t kReadCounts = 256;
  static constexpr std::size_t kWriteCounts = 65;
  static constexpr std::size_t kEntries = 2 + kReadCounts + kWriteCounts;
  static constexpr std::size_t kNoEntry = kEntries;

  [[nodiscard]] static std::size_t entryOf(const ReplyShape& shape) noexcept {
    switch (shape.kind) {
      case ReplyKind::registerRead: return 0;
      case ReplyKind::registerWrite: return 1;
      case ReplyKind::i2cRead: return 2 + (shape.count < kReadCounts ? shape.count : kReadCounts - 1);
      case ReplyKind::i2cWrite: return 2 + kReadCounts + (shape.count < kWriteCounts ? shape.count : kWriteCounts - 1);
    }
    return 0;
  }
  [[nodiscard]] bool replyOfAnotherSize(const ReplyTarget& target, const GatheredReply& reply) noexcept;
  void learn(std::size_t entry, std::size_t size) noexcept;
  void lateTailArrived(std::size_t count) noexcept;

  std::array<std::uint16_t, kEntries> sizes_{};  // 0: not shown yet
  std::uint16_t owed_ = 0;
  std::size_t owingEntry_ = kNoEntry;  // whose reply owes them
  // The entry whose size a reply of another size put in doubt: its next exchange learns it anew.
  std::size_t doubted_ = kNoEntry;
  // The entry of the latest exchange that ended with a whole reply as far as it could tell, for
  // a tail that the drain finds after it.
  std::size_t latestEntry_ = kNoEntry;
};

}  // namespace bravik::link
