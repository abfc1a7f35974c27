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
bool sendWhole(platform::Socket socket, std::span<const std::uint8_t> frame, platform::Deadline deadline,
               platform::WaitMode& mode) noexcept {
  std::size_t sent = 0;
  do {
    const platform::IoResult piece = platform::sendOnce(socket, frame.subspan(sent), deadline, mode);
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
bool receiveReply(platform::Socket socket, std::span<std::uint8_t> reply, std::size_t needed, std::size_t expected,
                  platform::Deadline deadline, platform::WaitMode mode, std::size_t& received) noexcept {
  const platform::IoResult first = platform::receiveFirst(socket, reply, deadline, mode);
  if (first.status != platform::IoStatus::transferred) return false;
  received = first.bytes;
  while (received < reply.size()) {
    const bool neededIn = received >= needed;
    if (neededIn && received == expected) break;
    const platform::IoResult piece = platform::receiveMore(
        socket, reply.subspan(received), neededIn ? std::min(deadline, platform::now() + replySettle()) : deadline);
    if (piece.status != platform::IoStatus::transferred) return neededIn;
    received += piece.bytes;
  }
  return received >= needed;
}

// The reply's bytes become the record's, from offset 0; past them the record keeps what earlier
// replies left, and the caller's copy takes that up to the bytes it decodes.
void mergeReply(ResponseArea& reply, std::size_t received, std::size_t needed) noexcept {
  const std::lock_guard lock(theRecord.lock);
  // A register reply is three bytes, fewer than a call into the C library's copy would cost.
  std::uint8_t* const record = theRecord.lastResponse.data();
  switch (received) {
    case 3: record[2] = reply[2]; [[fallthrough]];
    case 2: record[1] = reply[1]; [[fallthrough]];
    case 1: record[0] = reply[0]; [[fallthrough]];
    case 0: break;
    default: std::copy_n(reply.begin(), received, record);
  }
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
    // One deadline for the whole exchange, and the one clock read of an exchange that goes well:
    // room to send, then every piece of the reply.
    const platform::Deadline deadline = platform::now() + call.replyWait();
    ReplyExpectations& expectations = call.replyExpectations();
    expectations.lateBytesDiscarded(platform::discardPending(call.socket()));
    const std::size_t expected = std::clamp(expectations.expectedBytes(shape), needed, reply.size());
    platform::WaitMode mode = call.waitMode();
    succeeded = sendWhole(call.socket(), frame, deadline, mode) &&
                receiveReply(call.socket(), reply, needed, expected, deadline, mode, received);
    expectations.exchangeEnded(shape, received, succeeded);
  }
  mergeReply(reply, received, needed);
  return succeeded;
}

}  // namespace bravik::link
