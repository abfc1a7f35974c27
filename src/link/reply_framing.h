// Where a reply ends. The protocol gives a reply no length, and a board may send one in pieces,
// so each connection keeps, for every kind of exchange, the reply size its board has shown: an
// exchange gathers that many bytes, so that no piece of its reply trails into the next exchange,
// where it would be decoded as that exchange's reply.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>

namespace bravik::link {

// The kinds of exchange whose replies a board may size differently.
enum class ReplyKind : std::uint8_t { registerRead, registerWrite, i2cRead, i2cWrite };
inline constexpr std::size_t kReplyKindCount = 4;

// What one exchange asks of its reply.
struct ReplyShape {
  ReplyKind kind;
  // Reply bytes that the call decodes, or 1 when only the reply's arrival counts.
  std::size_t needed;
  // The size that the frame's kind gives a reply before the board has shown another: a register
  // frame's 3 bytes, an I2C frame's count (at least 1).
  std::size_t frameSize;
};

// How long an exchange whose needed bytes are in waits for each further piece of a reply that
// its connection expects to be longer, before it decides that the board sent less.
inline constexpr std::chrono::milliseconds kReplySettle{30};

[[nodiscard]] std::chrono::milliseconds replySettle() noexcept;

// Internal test hook, not exported: changes the settle time of every exchange from now on.
void setReplySettleForTesting(std::chrono::milliseconds settle) noexcept;

// Replies shorter than expected that, in a row, teach a connection the smaller size.
inline constexpr std::uint8_t kShortRepliesToLearn = 3;

// The reply sizes one connection's board has shown, and the end of its latest exchange. Read and
// changed only by the call that holds the connection's slot.
class ReplyExpectations {
 public:
  // Bytes to gather for an exchange of this shape: never fewer than it needs.
  [[nodiscard]] std::size_t expectedBytes(const ReplyShape& shape) const noexcept {
    const Learned& learned = of(shape.kind);
    const std::size_t size = learned.size != 0 ? learned.size : shape.frameSize;
    return size > shape.needed ? size : shape.needed;
  }

  // An exchange ended with `received` bytes of its reply in, whether or not it succeeded.
  // `gathered` tells that it had its needed bytes and then waited out the settle time, so
  // `received` is the whole reply as far as this connection can tell.
  void exchangeEnded(const ReplyShape& shape, std::size_t received, bool gathered) noexcept {
    if (!gathered) {
      latest_.known = false;  // a failed exchange shows nothing of the board's reply size
      return;
    }
    const std::size_t expected = expectedBytes(shape);
    latest_ = {true, shape.kind, expected, received};
    if (received == expected) {
      endShortRun(of(shape.kind));
    } else {
      replySizeDiffered(shape.kind, expected, received);
    }
  }

  // `count` bytes were waiting before the next request went out: the tail of the latest reply,
  // which came later than its exchange waited.
  void lateBytesDiscarded(std::size_t count) noexcept {
    if (count != 0 && latest_.known) lateTailArrived(count);
  }

 private:
  struct Learned {
    std::size_t size = 0;          // 0: the frame's own size
    std::size_t largestShort = 0;  // of the replies in the current run of short ones
    std::uint8_t shortRun = 0;
  };
  // The latest exchange, when it had its reply: what it expected and what it took.
  struct LatestExchange {
    bool known = false;
    ReplyKind kind{};
    std::size_t expected = 0;
    std::size_t received = 0;
  };

  [[nodiscard]] Learned& of(ReplyKind kind) noexcept { return learned_[static_cast<std::size_t>(kind)]; }
  [[nodiscard]] const Learned& of(ReplyKind kind) const noexcept { return learned_[static_cast<std::size_t>(kind)]; }
  void showedSize(ReplyKind kind, std::size_t size) noexcept;
  void replySizeDiffered(ReplyKind kind, std::size_t expected, std::size_t received) noexcept;
  void lateTailArrived(std::size_t count) noexcept;
  // A reply of the expected size ends a run of short ones.
  static void endShortRun(Learned& learned) noexcept {
    learned.shortRun = 0;
    learned.largestShort = 0;
  }

  std::array<Learned, kReplyKindCount> learned_{};
  LatestExchange latest_{};
};

}  // namespace bravik::link
