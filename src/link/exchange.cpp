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

// Waits, before the request goes out, for the bytes that the latest reply still owes, and drops
// them; at most half the reply wait, so that the exchange keeps the other half. When they do not
// come the board cut its reply short. `scratch` is the exchange's reply buffer, not yet in use.
[[gnu::noinline]] void awaitOwedBytes(const SlotCall& call, ReplyExpectations& expectations,
                                      std::span<std::uint8_t> scratch, platform::Deadline deadline) noexcept {
  const platform::Deadline until = std::min(deadline, platform::now() + call.replyWait() / 2);
  while (expectations.owed() != 0) {
    const platform::IoResult piece = platform::receiveMore(call.socket(), scratch, until);
    if (piece.status != platform::IoStatus::transferred) break;
    expectations.lateBytesDiscarded(piece.bytes);
  }
  if (expectations.owed() != 0) expectations.owedBytesNeverCame();
}

// Gathers the reply: until `needed` bytes are in, within the deadline; then on to the expected size, waiting at most
// the settle time for each further piece. A reply of a size the board has not shown yet (or whose size is in doubt),
// and one longer than expected, are gathered on until the board has been quiet for the settle time, so that the whole
// of it is known and none of it trails into the next exchange. Once the needed bytes are in, the reply is what came by
// then, however the wait for more ended.
bool receiveReply(platform::Socket socket, std::span<std::uint8_t> reply, std::size_t needed, const ReplyTarget& target,
                  platform::Deadline deadline, platform::WaitMode mode, GatheredReply& gathered) noexcept {
  const platform::IoResult first = platform::receiveFirst(socket, reply, deadline, mode);
  if (first.status != platform::IoStatus::transferred) return false;
  std::size_t received = first.bytes;
  const std::size_t expected = target.expected;
  bool untilQuiet = !target.known;
  while (received < reply.size()) {
    const bool neededIn = received >= needed;
    untilQuiet = untilQuiet || received > expected;
    if (neededIn && received == expected && !untilQuiet) break;
    const platform::IoResult piece = platform::receiveMore(
        socket, reply.subspan(received), neededIn ? std::min(deadline, platform::now() + replySettle()) : deadline);
    if (piece.status != platform::IoStatus::transferred) {
      gathered.received = received;
      return neededIn;
    }
    received += piece.bytes;
  }
  gathered.received = received;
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
    if (expectations.owed() != 0) awaitOwedBytes(call, expectations, reply, deadline);
    ReplyTarget target = expectations.targetFor(shape);
    target.expected = std::clamp(target.expected, needed, reply.size());
    platform::WaitMode mode = call.waitMode();
    GatheredReply gathered;
    gathered.complete = sendWhole(call.socket(), frame, deadline, mode) &&
                        receiveReply(call.socket(), reply, needed, target, deadline, mode, gathered);
    // A Disconnect from another thread during the exchange fails it, also when the reply had
    // come by the time the shutdown ended the wait for more.
    succeeded = expectations.exchangeEnded(target, gathered) && !call.disconnected();
    received = gathered.received;
  }
  mergeReply(reply, received, needed);
  return succeeded;
}

}  // namespace bravik::link
