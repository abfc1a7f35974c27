#include "link/frame_exchange.h"

#include <algorithm>

#include "link/frame_buffers.h"
#include "link/reply_wait.h"
#include "link/socket_table.h"
#include "platform/socket_platform.h"

namespace bravik::link {

namespace {

// Sends the whole frame. A send that the system cut short (a signal, a full buffer) is followed
// by the rest: a partial frame left on the wire would shift every later request on the
// connection against the board's 256-byte framing.
bool sendWhole(platform::Socket socket, std::span<const std::uint8_t> frame, platform::Deadline deadline) noexcept {
  std::size_t sent = 0;
  do {
    const platform::IoResult piece = platform::sendOnce(socket, frame.subspan(sent), deadline);
    if (piece.status != platform::IoStatus::transferred || piece.bytes == 0) return false;
    sent += piece.bytes;
  } while (sent < frame.size());
  return true;
}

}  // namespace

bool ExchangeFrame(std::uint16_t connIndex, std::span<const std::uint8_t> frame,
                   std::span<std::uint8_t> reply, std::size_t replyBytesNeeded) noexcept {
  const platform::Socket socket = socketInSlot(connIndex);
  if (socket == platform::kNoSocket) return false;

  // One deadline for the whole exchange: room to send, then every piece of the reply.
  const platform::Deadline deadline = platform::Clock::now() + replyWait();
  platform::discardPending(socket);
  if (!sendWhole(socket, frame, deadline)) return false;

  const std::size_t needed = std::min(replyBytesNeeded, reply.size());
  std::size_t received = 0;
  do {
    const std::span<std::uint8_t> rest = reply.subspan(received);
    const platform::IoResult piece = received == 0 ? platform::receiveFirst(socket, rest, deadline)
                                                   : platform::receiveMore(socket, rest, deadline);
    if (piece.status != platform::IoStatus::transferred) return false;
    received += piece.bytes;
  } while (received < needed);
  return true;
}

bool ExchangeRequestFrame(std::uint16_t connIndex, std::size_t replyBytesNeeded) noexcept {
  return ExchangeFrame(connIndex, requestFrame(), responseArea(), replyBytesNeeded);
}

}  // namespace bravik::link
