// The frame exchange: the record of the latest frame and reply, the reply wait and the exchange
// of one request for one reply on a leased socket.
#include "link/exchange.h"

#include <algorithm>
#include <atomic>

#include "platform/socket_platform.h"

namespace bravik::link {
namespace {

ExchangeRecord theRecord{};

std::atomic<std::chrono::milliseconds::rep> replyWaitMilliseconds{kReplyWait.count()};

// Sends the whole frame. A send that the system cut short (a signal, a full buffer) is followed
// by the rest: a partial frame left on the wire would shift every later request on the
// connection against the board's 256-byte framing.
bool sendWhole(const SocketLease& lease, std::span<const std::uint8_t> frame, platform::Deadline deadline) noexcept {
  std::size_t sent = 0;
  do {
    const platform::IoResult piece =
        platform::sendOnce(lease.socket(), frame.subspan(sent), deadline, lease.waitMode());
    if (piece.status != platform::IoStatus::transferred || piece.bytes == 0) return false;
    sent += piece.bytes;
  } while (sent < frame.size());
  return true;
}

// Gathers reply pieces until `needed` bytes are in; `received` counts them, also on failure.
bool receiveReply(const SocketLease& lease, std::span<std::uint8_t> reply, std::size_t needed,
                  platform::Deadline deadline, std::size_t& received) noexcept {
  do {
    const std::span<std::uint8_t> rest = reply.subspan(received);
    const platform::IoResult piece = received == 0
                                         ? platform::receiveFirst(lease.socket(), rest, deadline, lease.waitMode())
                                         : platform::receiveMore(lease.socket(), rest, deadline);
    if (piece.status != platform::IoStatus::transferred) return false;
    received += piece.bytes;
  } while (received < needed);
  return true;
}

// The reply's bytes become the record's, from offset 0; past them the record keeps what earlier
// replies left, and the caller's copy takes that up to the bytes it decodes.
void mergeReply(ResponseArea& reply, std::size_t received, std::size_t needed) noexcept {
  const std::lock_guard lock(theRecord.lock);
  std::copy_n(reply.begin(), received, theRecord.lastResponse.begin());
  if (needed > received) {
    std::copy(theRecord.lastResponse.begin() + static_cast<std::ptrdiff_t>(received),
              theRecord.lastResponse.begin() + static_cast<std::ptrdiff_t>(needed),
              reply.begin() + static_cast<std::ptrdiff_t>(received));
  }
}

}  // namespace

std::chrono::milliseconds replyWait() noexcept {
  return std::chrono::milliseconds{replyWaitMilliseconds.load(std::memory_order_relaxed)};
}

void setReplyWaitForTesting(std::chrono::milliseconds wait) noexcept {
  replyWaitMilliseconds.store(wait.count(), std::memory_order_relaxed);
}

ExchangeRecord& exchangeRecord() noexcept { return theRecord; }

bool exchangeFrame(const SlotCall& call, std::span<const std::uint8_t> frame, ResponseArea& reply,
                   std::size_t replyBytesNeeded) noexcept {
  const std::size_t needed = std::min(replyBytesNeeded, reply.size());
  std::size_t received = 0;
  bool succeeded = false;
  if (const SocketLease lease(call); lease.holdsSocket()) {
    // One deadline for the whole exchange: room to send, then every piece of the reply.
    const platform::Deadline deadline = platform::now() + replyWait();
    platform::discardPending(lease.socket(), lease.waitMode());
    succeeded = sendWhole(lease, frame, deadline) && receiveReply(lease, reply, needed, deadline, received);
  }
  mergeReply(reply, received, needed);
  return succeeded;
}

}  // namespace bravik::link
