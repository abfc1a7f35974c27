// The table of 1024 connection slots, and the hold that an exported call keeps on its slot:
// calls on different slots run at the same time, calls on one slot run one at a time, whole.
//
// Locks, in the order they are taken (a lock is never taken while a later one is held):
//   1. a slot's call lock: held by an exported call from start to end (Connect included), so the
//      accesses of a two-access operation and the segments of an I2C write stay together on the
//      wire;
//   2. a slot's state lock: held by Connect and Disconnect only while they change which socket
//      the slot holds, never across a wait, so that Disconnect ends a call's wait from another
//      thread at once;
//   3. the exchange record's lock (exchange.h): held by a call for the copy of a frame or a reply
//      alone, never together with a state lock.
// A call takes its slot's socket once, when it starts, and announces that it uses it; Disconnect,
// finding the socket in use, shuts it down, which wakes the call, and leaves the close to the
// call's end, so no descriptor number can be reused while a call still holds it.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "link/frames.h"
#include "link/reply_framing.h"
#include "link/short_lock.h"
#include "platform/socket_platform.h"

namespace bravik::link {

inline constexpr std::size_t kSlotCount = 1024;

[[nodiscard]] constexpr bool isValidSlot(std::uint16_t connIndex) noexcept { return connIndex < kSlotCount; }

// How long one exchange waits, in all, for room to send and for its complete reply. Connect
// prepares each socket for it.
inline constexpr std::chrono::milliseconds kReplyWait{3000};

// Internal test hook, not exported: changes the wait for connections opened after the call.
void setReplyWaitForTesting(std::chrono::milliseconds wait) noexcept;

// Whether a call is using the slot's socket, and whether a Disconnect has left the close to it.
enum class SocketUse : std::uint8_t { idle, inUse, closeLeftToCall };

// A slot's connection and locks. Only SlotCall, Connect and Disconnect touch it.
struct Slot {
  ShortLock callLock;    // lock 1 (above): held by one exported call for all of it
  std::mutex stateLock;  // lock 2: held by Connect and Disconnect while they change `socket`
  // Calls read it without a lock: a call announces its use before it reads the socket, and
  // Disconnect empties the slot before it reads the use, so at least one of them sees the other.
  std::atomic<platform::Socket> socket{platform::kNoSocket};
  std::atomic<SocketUse> use{SocketUse::idle};
  // Written by a Disconnect before it hands the close over, read by the call that takes it.
  platform::Socket socketToClose = platform::kNoSocket;
  // Read and changed only by the call that holds callLock; each Connect sets them afresh.
  platform::WaitMode waitMode = platform::WaitMode::polled;
  std::chrono::milliseconds replyWait = kReplyWait;
  ReplyExpectations replies;
  // The frame the slot's latest exchange sent, which the exchange record keeps (exchange.h).
  RequestFrame request{};

  // Ends a call's use of the socket; closes it when a Disconnect came meanwhile.
  void endUse() noexcept {
    if (use.exchange(SocketUse::idle) == SocketUse::closeLeftToCall) {
      static_cast<void>(platform::closeSocket(socketToClose));
    }
  }
};

extern std::array<Slot, kSlotCount> slotTable;

[[nodiscard]] inline Slot* slotAt(std::uint16_t connIndex) noexcept {
  return isValidSlot(connIndex) ? &slotTable[connIndex] : nullptr;
}

// A call's hold on its slot and on the socket the slot held when the call began: while it lives,
// no other call runs on the slot. For an index out of range it holds nothing. Inline, as it is
// part of every exported call.
class SlotCall {
 public:
  explicit SlotCall(std::uint16_t connIndex) noexcept : slot_(slotAt(connIndex)) {
    if (slot_ == nullptr) return;
    slot_->callLock.lock();
    slot_->use.store(SocketUse::inUse);
    socket_ = slot_->socket.load();
    waitMode_ = slot_->waitMode;
    replyWait_ = slot_->replyWait;
  }
  ~SlotCall() {
    if (slot_ == nullptr) return;
    slot_->endUse();
    slot_->callLock.unlock();
  }
  SlotCall(const SlotCall&) = delete;
  SlotCall& operator=(const SlotCall&) = delete;

  [[nodiscard]] bool holdsSlot() const noexcept { return slot_ != nullptr; }
  [[nodiscard]] bool holdsSocket() const noexcept { return socket_ != platform::kNoSocket; }
  [[nodiscard]] platform::Socket socket() const noexcept { return socket_; }
  // How the connection's exchanges begin their waits, and how long each waits in all.
  [[nodiscard]] platform::WaitMode waitMode() const noexcept { return waitMode_; }
  [[nodiscard]] std::chrono::milliseconds replyWait() const noexcept { return replyWait_; }
  // Whether a Disconnect has taken the call's socket from the slot since the call began.
  [[nodiscard]] bool disconnected() const noexcept { return slot_->socket.load(std::memory_order_relaxed) != socket_; }
  // The reply sizes of the slot's connection; only for a call that holds a socket.
  [[nodiscard]] ReplyExpectations& replyExpectations() const noexcept { return slot_->replies; }
  // The slot's own copy of the frame it sends; only for a call that holds a socket.
  [[nodiscard]] RequestFrame& requestFrame() const noexcept { return slot_->request; }

  // Connect's part: opens a new connection in the slot, which the call then holds.
  [[nodiscard]] bool connect(const char* ipText, std::uint16_t tcpPort) noexcept;

 private:
  Slot* slot_;
  platform::Socket socket_ = platform::kNoSocket;
  platform::WaitMode waitMode_ = platform::WaitMode::polled;
  std::chrono::milliseconds replyWait_ = kReplyWait;
};

// The socket that a slot holds, kNoSocket for an empty slot or an index out of range; for
// tests and fuzzers that look at a slot from outside.
[[nodiscard]] platform::Socket socketInSlot(std::uint16_t connIndex) noexcept;

}  // namespace bravik::link
