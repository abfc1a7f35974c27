// The table of 1024 connection slots and the locks that let calls on different slots run at the
// same time while calls on one slot run one at a time, whole.
//
// Each slot has two locks. Its call lock is held by an exported call from start to end (Connect
// included), so the accesses of a two-access operation and the segments of an I2C write stay
// together on the wire. Its state lock is held only to read or change which socket the slot
// holds, never across a wait: that is what lets Disconnect end a call's wait from another
// thread at once. Disconnect shuts a socket that a call is using down, which wakes the call, and
// the call closes the descriptor as it lets go of it, so no descriptor number can be reused while
// a call still holds it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "link/reply_framing.h"
#include "platform/socket_platform.h"

namespace bravik::link {

inline constexpr std::size_t kSlotCount = 1024;

[[nodiscard]] constexpr bool isValidSlot(std::uint16_t connIndex) noexcept { return connIndex < kSlotCount; }

struct Slot;

// A call's hold on its slot: while it lives, no other call runs on the slot. For an index out
// of range it holds nothing, and no socket can be leased through it.
class SlotCall {
 public:
  explicit SlotCall(std::uint16_t connIndex) noexcept;
  ~SlotCall();
  SlotCall(const SlotCall&) = delete;
  SlotCall& operator=(const SlotCall&) = delete;

  [[nodiscard]] Slot* slot() const noexcept { return slot_; }
  // The reply sizes of the slot's connection; only for a call that names a slot.
  [[nodiscard]] ReplyExpectations& replyExpectations() const noexcept;

 private:
  Slot* slot_;
};

// The slot's socket, held by one exchange of the call from its drain to its last receive.
// Holds no socket when the slot is empty or the index out of range.
class SocketLease {
 public:
  explicit SocketLease(const SlotCall& call) noexcept;
  ~SocketLease();
  SocketLease(const SocketLease&) = delete;
  SocketLease& operator=(const SocketLease&) = delete;

  [[nodiscard]] bool holdsSocket() const noexcept { return socket_ != platform::kNoSocket; }
  [[nodiscard]] platform::Socket socket() const noexcept { return socket_; }
  [[nodiscard]] platform::WaitMode waitMode() const noexcept { return waitMode_; }

 private:
  Slot* slot_;
  platform::Socket socket_ = platform::kNoSocket;
  platform::WaitMode waitMode_ = platform::WaitMode::polled;
};

// The socket that a slot holds, kNoSocket for an empty slot or an index out of range; for
// tests and fuzzers that look at a slot from outside.
[[nodiscard]] platform::Socket socketInSlot(std::uint16_t connIndex) noexcept;

}  // namespace bravik::link
