// The frame exchange: the record of the latest frame and reply, and the exchange of one request
// for one reply on the socket that the call holds.
#include "link/exchange.h"

#include <algorithm>

#include "link/reply_framing.h"
#include "platform/socket_platform.h"

namespace bravik::link {
namespace {

ExchangeRecord theRecord{};

// Sends the whole frame. A send that the system cut short (a signal, a full buffer) is followed
// by the rest: a partial frame left on the wire would shift every later request on the
// connection against the board's 256-byte framing.
bool sendWhole(const SlotCall& call, std::span<const std::uint8_t> frame, platform::Deadline deadline) noexcept {
  std::size_t sent = 0;
  do {
    const platform::IoResult piece = platform::sendOnce(call.socket(), frame.subspan(sent), deadline, call.waitMode());
    if (piece.status != platform::IoStatus::transferred || piece.bytes == 0) return false;
    sent += piece.bytes;
  } while (sent < frame.size());
  return true;
}

// Gathers the reply: until `needed` bytes are in, within the deadline; then on to `expected`,
// waiting at most the settle time for each further piece; and, once the reply has shown itself
// longer than expected, on until the board has been quiet for the settle time, so that no piece
// of it trails into the next exchange. `received` counts the bytes, also on failure. Once the
// needed bytes are in, the reply is what came by then, however the wait for more ended.
bool receiveReply(const SlotCall& call, std::span<std::uint8_t> reply, std::size_t needed, std::size_t expected,
                  platform::Deadline deadline, std::size_t& received) noexcept {
  while (received < reply.size()) {
    const bool neededIn = received >= needed;
    if (neededIn && received == expected) break;
    const std::span<std::uint8_t> rest = reply.subspan(received);
    const platform::IoResult piece =
        received == 0
            ? platform::receiveFirst(call.socket(), rest, deadline, call.waitMode())
            : platform::receiveMore(call.socket(), rest,
                                    neededIn ? std::min(deadline, platform::now() + replySettle()) : deadline);
    if (piece.status != platform::IoStatus::transferred) return neededIn;
    received += piece.bytes;
  }
  return received >= needed;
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

ExchangeRecord& exchangeRecord() noexcept { return theRecord; }

bool exchangeFrame(const SlotCall& call, std::span<const std::uint8_t> frame, ResponseArea& reply,
                   const ReplyShape& shape) noexcept {
  const std::size_t needed = std::clamp<std::size_t>(shape.needed, 1, reply.size());
  std::size_t received = 0;
  bool succeeded = false;
  if (call.holdsSocket()) {
    // One deadline for the whole exchange: room to send, then every piece of the reply.
    const platform::Deadline deadline = platform::now() + replyWait();
    ReplyExpectations& expectations = call.replyExpectations();
    expectations.lateBytesDiscarded(platform::discardPending(call.socket()));
    const std::size_t expected = std::clamp(expectations.expectedBytes(shape), needed, reply.size());
    succeeded = sendWhole(call, frame, deadline) && receiveReply(call, reply, needed, expected, deadline, received);
    expectations.exchangeEnded(shape, received, succeeded);
  }
  mergeReply(reply, received, needed);
  return succeeded;
}

}  // namespace bravik::link
