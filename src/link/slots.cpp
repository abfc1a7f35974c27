// The slot table, the exported Connect and Disconnect, and the hold of calls on their slots.
#include "link/slots.h"

#include <array>
#include <mutex>
#include <optional>

#include "Bravik.h"
#include "link/result_flag.h"
#include "link/short_lock.h"

namespace bravik::link {

// Every slot starts empty and unlocked.
std::array<Slot, kSlotCount> slotTable{};

namespace {

std::atomic<std::chrono::milliseconds::rep> replyWaitMilliseconds{kReplyWait.count()};

// How often an attempt under way looks whether a Disconnect has taken its socket. On systems where
// shutting a connecting socket down does not end the attempt, this is what ends it.
constexpr std::chrono::milliseconds kConnectCheckInterval{50};

// Dials and waits in slices for the system to establish the connection or give up, however long
// it takes, unless a Disconnect takes the socket from the slot meanwhile.
bool dial(const Slot& slot, platform::Socket socket, std::uint32_t address, std::uint16_t tcpPort) noexcept {
  platform::ConnectProgress progress = platform::startConnect(socket, address, tcpPort);
  while (progress == platform::ConnectProgress::underWay) {
    if (slot.socket.load() != socket) return false;
    progress = platform::waitForConnect(socket, platform::now() + kConnectCheckInterval);
  }
  return progress == platform::ConnectProgress::connected;
}

bool disconnectSlot(Slot& slot) noexcept {
  const std::lock_guard lock(slot.stateLock);
  const platform::Socket socket = slot.socket.load();
  if (socket == platform::kNoSocket) return false;
  slot.socket.store(platform::kNoSocket);
  SocketUse use = slot.use.load();
  if (use == SocketUse::idle) return platform::closeSocket(socket);
  // A call on the slot is using this socket: wake it, and let it close the descriptor at its end,
  // so the number cannot be handed to a new socket while the call still uses it.
  platform::shutDown(socket);
  slot.socketToClose = socket;
  if (slot.use.compare_exchange_strong(use, SocketUse::closeLeftToCall)) return true;
  return platform::closeSocket(socket);  // the call ended meanwhile
}

}  // namespace

void setReplyWaitForTesting(std::chrono::milliseconds wait) noexcept {
  replyWaitMilliseconds.store(wait.count(), std::memory_order_relaxed);
}

bool SlotCall::connect(const char* ipText, std::uint16_t tcpPort) noexcept {
  Slot& slot = *slot_;
  platform::startSockets();
  slot.replies = ReplyExpectations{};
  replyWait_ = std::chrono::milliseconds{replyWaitMilliseconds.load(std::memory_order_relaxed)};
  slot.replyWait = replyWait_;
  // A socket that the slot held before is not closed: callers that connect a slot again
  // without Disconnect keep the earlier connection open, as they always have.
  socket_ = platform::createTcpSocket();
  waitMode_ = platform::WaitMode::polled;
  {
    const std::lock_guard lock(slot.stateLock);
    // A Disconnect of the earlier socket may have left its close to this call: done here, so
    // that the call has one socket to close at its end at most.
    slot.endUse();
    slot.use.store(SocketUse::inUse);
    slot.socket.store(socket_);
  }
  if (socket_ == platform::kNoSocket) return false;

  // Text that is no IPv4 address fails here: it is never dialled as the all-ones address.
  const auto address = platform::parseIpv4Address(ipText);
  const bool connected = address && platform::bindToAnyLocalAddress(socket_) && dial(slot, socket_, *address, tcpPort);
  // A socket that could not be prepared stays in the slot, as every socket of a failed Connect
  // does; its exchanges then poll before every transfer, so the reply wait bounds them all the same.
  const std::optional<platform::WaitMode> prepared =
      connected ? platform::prepareForExchanges(socket_, replyWait_) : std::nullopt;
  waitMode_ = prepared.value_or(platform::WaitMode::polled);
  slot.waitMode = waitMode_;
  // False also when a Disconnect took the socket meanwhile.
  return prepared.has_value() && slot.socket.load() == socket_;
}

platform::Socket socketInSlot(std::uint16_t connIndex) noexcept {
  const Slot* slot = slotAt(connIndex);
  return slot == nullptr ? platform::kNoSocket : slot->socket.load();
}

}  // namespace bravik::link

extern "C" {

using namespace bravik;

BRAVIK_API uint8_t Connect(uint16_t connIndex, const char* ipText, uint16_t tcpPort) {
  if (!link::isValidSlot(connIndex) || ipText == nullptr) return link::kFailure;
  link::SlotCall call(connIndex);
  return link::resultFlag(call.connect(ipText, tcpPort));
}

BRAVIK_API uint8_t Disconnect(uint16_t connIndex) {
  // Takes only the slot's state lock: a Disconnect never waits for a call on the slot to end.
  link::Slot* slot = link::slotAt(connIndex);
  if (slot == nullptr) return link::kFailure;
  return link::resultFlag(link::disconnectSlot(*slot));
}

}  // extern "C"
