// The slot table, the exported Connect and Disconnect, and the hold of calls on their slots.
#include "link/slots.h"

#include <array>
#include <chrono>
#include <mutex>
#include <optional>

#include "Bravik.h"
#include "link/exchange.h"

namespace bravik::link {

struct Slot {
  std::mutex callLock;   // held by one exported call for all of it
  std::mutex stateLock;  // guards the fields below; held only to read or change them
  platform::Socket socket = platform::kNoSocket;
  platform::WaitMode waitMode = platform::WaitMode::polled;
  // A call is using a socket of this slot (an exchange, or Connect's attempt): a Disconnect
  // meanwhile leaves the closing to that call.
  bool inUse = false;
  platform::Socket closeOnRelease = platform::kNoSocket;
  // Only the call that holds callLock reads or changes it; each Connect starts it afresh.
  ReplyExpectations replies;

  // Ends a call's use of the slot's socket; closes it when a Disconnect came meanwhile. Returns
  // true when the slot still holds `used`, which then takes `learnedWaitMode` when one is given.
  bool release(platform::Socket used, std::optional<platform::WaitMode> learnedWaitMode = std::nullopt) noexcept {
    const std::lock_guard lock(stateLock);
    inUse = false;
    if (closeOnRelease != platform::kNoSocket) {
      static_cast<void>(platform::closeSocket(closeOnRelease));
      closeOnRelease = platform::kNoSocket;
    }
    if (socket != used) return false;
    if (learnedWaitMode) waitMode = *learnedWaitMode;
    return true;
  }
};

namespace {

// Every slot starts empty and unlocked.
std::array<Slot, kSlotCount> slotTable{};

Slot* slotAt(std::uint16_t connIndex) noexcept { return isValidSlot(connIndex) ? &slotTable[connIndex] : nullptr; }

// How often an attempt under way looks whether a Disconnect has taken its socket. On systems where
// shutting a connecting socket down does not end the attempt, this is what ends it.
constexpr std::chrono::milliseconds kConnectCheckInterval{50};

// Dials and waits in slices for the system to establish the connection or give up, however long
// it takes, unless a Disconnect takes the socket from the slot meanwhile.
bool dial(Slot& slot, platform::Socket socket, std::uint32_t address, std::uint16_t tcpPort) noexcept {
  platform::ConnectProgress progress = platform::startConnect(socket, address, tcpPort);
  while (progress == platform::ConnectProgress::underWay) {
    {
      const std::lock_guard lock(slot.stateLock);
      if (slot.socket != socket) return false;
    }
    progress = platform::waitForConnect(socket, platform::now() + kConnectCheckInterval);
  }
  return progress == platform::ConnectProgress::connected;
}

bool connectSlot(Slot& slot, const char* ipText, std::uint16_t tcpPort) noexcept {
  platform::startSockets();
  slot.replies = ReplyExpectations{};
  // A socket that the slot held before is not closed: callers that connect a slot again
  // without Disconnect keep the earlier connection open, as they always have.
  const platform::Socket socket = platform::createTcpSocket();
  {
    const std::lock_guard lock(slot.stateLock);
    slot.socket = socket;
    slot.waitMode = platform::WaitMode::polled;
    slot.inUse = socket != platform::kNoSocket;
  }
  if (socket == platform::kNoSocket) return false;

  // Text that is no IPv4 address fails here: it is never dialled as the all-ones address.
  const auto address = platform::parseIpv4Address(ipText);
  const bool connected = address && platform::bindToAnyLocalAddress(socket) && dial(slot, socket, *address, tcpPort);
  // A socket that could not be prepared stays in the slot, as every socket of a failed Connect
  // does; its exchanges then poll before every transfer, so the reply wait bounds them all the same.
  const std::optional<platform::WaitMode> waitMode =
      connected ? platform::prepareForExchanges(socket, replyWait()) : std::nullopt;
  // False also when a Disconnect took the socket meanwhile.
  return slot.release(socket, waitMode) && waitMode.has_value();
}

bool disconnectSlot(Slot& slot) noexcept {
  const std::lock_guard lock(slot.stateLock);
  const platform::Socket socket = slot.socket;
  if (socket == platform::kNoSocket) return false;
  slot.socket = platform::kNoSocket;
  if (!slot.inUse) return platform::closeSocket(socket);
  // A call on the slot is waiting on this socket: wake it, and let it close the descriptor when it
  // lets go, so the number cannot be handed to a new socket while the call still uses it.
  platform::shutDown(socket);
  slot.closeOnRelease = socket;
  return true;
}

}  // namespace

SlotCall::SlotCall(std::uint16_t connIndex) noexcept : slot_(slotAt(connIndex)) {
  if (slot_ != nullptr) slot_->callLock.lock();
}

SlotCall::~SlotCall() {
  if (slot_ != nullptr) slot_->callLock.unlock();
}

ReplyExpectations& SlotCall::replyExpectations() const noexcept { return slot_->replies; }

SocketLease::SocketLease(const SlotCall& call) noexcept : slot_(call.slot()) {
  if (slot_ == nullptr) return;
  const std::lock_guard lock(slot_->stateLock);
  socket_ = slot_->socket;
  waitMode_ = slot_->waitMode;
  slot_->inUse = socket_ != platform::kNoSocket;
}

SocketLease::~SocketLease() {
  if (holdsSocket()) static_cast<void>(slot_->release(socket_));
}

platform::Socket socketInSlot(std::uint16_t connIndex) noexcept {
  Slot* slot = slotAt(connIndex);
  if (slot == nullptr) return platform::kNoSocket;
  const std::lock_guard lock(slot->stateLock);
  return slot->socket;
}

}  // namespace bravik::link

extern "C" {

using namespace bravik;

BRAVIK_API uint8_t Connect(uint16_t connIndex, const char* ipText, uint16_t tcpPort) {
  if (!link::isValidSlot(connIndex) || ipText == nullptr) return link::kFailure;
  const link::SlotCall call(connIndex);
  return link::resultFlag(link::connectSlot(*call.slot(), ipText, tcpPort));
}

BRAVIK_API uint8_t Disconnect(uint16_t connIndex) {
  // Takes only the slot's state lock: a Disconnect never waits for a call on the slot to end.
  link::Slot* slot = link::slotAt(connIndex);
  if (slot == nullptr) return link::kFailure;
  return link::resultFlag(link::disconnectSlot(*slot));
}

}  // extern "C"
