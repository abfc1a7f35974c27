// One fuzzer input's run against the hostile board: the library slot it uses, what that slot
// holds, and the checks that every call must pass whatever it does.
#pragma once

#include <fuzzer/FuzzedDataProvider.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "hostile_board/expected_request.h"
#include "hostile_board/hostile_board.h"

namespace bravik::fuzz {

enum class SlotHolds : std::uint8_t { nothing, boardLink, deadSocket };

// Sessions that run side by side, each on a thread of its own, use the slots of their own lane:
// those whose number leaves `index` when divided by `count`.
struct Lane {
  std::uint16_t index = 0;
  std::uint16_t count = 1;
};

struct CallOutcome {
  std::uint8_t flag = 0;
  CallRecord record;
  // Every byte that the library could take as a reply to a request was sent for that request:
  // no reply of an earlier request of the call can have trailed into a later one.
  bool certain = false;
  // Every request was answered completely while the library surely still waited, and the board
  // did not close: a call whose success depends only on its replies must succeed.
  bool answered = false;
};

class Session {
 public:
  Session(FuzzedDataProvider& input, HostileBoard& board, Lane lane = {});
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  [[nodiscard]] FuzzedDataProvider& input() noexcept { return input_; }
  [[nodiscard]] HostileBoard& board() noexcept { return board_; }
  [[nodiscard]] std::uint16_t slot() const noexcept { return slot_; }
  [[nodiscard]] SlotHolds holds() const noexcept { return holds_; }
  void setHolds(SlotHolds holds) noexcept;

  // A slot of the session's lane that the session never uses: always empty.
  [[nodiscard]] std::uint16_t emptySlot() const noexcept;

  // Mostly the session's slot; sometimes another, empty slot or an index out of range.
  [[nodiscard]] std::uint16_t pickIndex();

  enum class Success : std::uint8_t { followsReplies, decidedByCaller };

  // Runs `call`, which should send `requests` (in order) when it names a slot linked to the
  // board, while the board answers by plans drawn from the input. Checks the requests that went
  // out, the bounds on the call's time, and the flag against what the board did.
  CallOutcome run(std::uint16_t index, const std::vector<ExpectedRequest>& requests, std::chrono::milliseconds pauses,
                  const std::function<std::uint8_t()>& call, Success success = Success::followsReplies);

 private:
  FuzzedDataProvider& input_;
  HostileBoard& board_;
  Lane lane_;
  std::uint16_t slot_;
  SlotHolds holds_ = SlotHolds::nothing;
  bool boardClosed_ = false;
  bool boardReset_ = false;
  // Every reply on the connection so far had its whole size and came in time, and every call on
  // it succeeded: the library expects the sizes the board keeps to.
  bool framed_ = true;
  // The size each kind and count first showed on the connection, and whether a reply of one of
  // them has since come in another size: a board whose reply size changes from reply to reply
  // may have a reply's tail taken as the next one's (the library stops at the size it has seen),
  // so no call's success is certain from then on.
  std::map<std::size_t, std::size_t> shownSizes_;
  bool sizesChanged_ = false;

  // Some inputs play a board of fixed reply sizes: each kind and count always has the same size,
  // padded past what its frame gives, its replies a byte at a time or in pieces, late pieces
  // included once the connection has learned the size. Every call that succeeds must then give
  // the board's own value, however late earlier pieces came.
  struct FixedSizes {
    std::size_t registerReadPad = 0;
    std::size_t registerWriteSize = 1;  // 1, or a read's size
    std::size_t i2cReadPad = 0;
    bool i2cWritesOfOneByte = true;  // else as long as their count
  };
  std::optional<FixedSizes> fixedSizes_;
  std::vector<bool> sizeLearned_;  // by ExpectedRequest::sizeKey, on the current connection
  [[nodiscard]] std::size_t fixedSizeOf(const ExpectedRequest& request) const;
};

}  // namespace bravik::fuzz
