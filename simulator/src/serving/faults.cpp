#include "serving/faults.h"

#include <algorithm>

namespace bravik::board {

using asio::ip::tcp;

bool isWithheld(const FaultOptions& faults, std::size_t requestNumber) {
  return faults.silentEvery != 0 && requestNumber % faults.silentEvery == 0;
}

bool closesAfter(const FaultOptions& faults, std::size_t requestNumber) {
  return faults.dropAfter != 0 && requestNumber >= faults.dropAfter;
}

std::vector<std::span<const std::uint8_t>> replyPieces(std::span<const std::uint8_t> reply, std::size_t pieces) {
  const std::size_t count = std::clamp<std::size_t>(pieces, 1, std::max<std::size_t>(reply.size(), 1));
  std::vector<std::span<const std::uint8_t>> result;
  result.reserve(count);
  std::size_t start = 0;
  for (std::size_t piece = 0; piece < count; ++piece) {
    // The first pieces take one byte more when the size does not divide evenly.
    const std::size_t size = reply.size() / count + (piece < reply.size() % count ? 1 : 0);
    result.push_back(reply.subspan(start, size));
    start += size;
  }
  return result;
}

asio::awaitable<void> pause(tcp::socket& socket, std::chrono::milliseconds duration) {
  if (duration <= std::chrono::milliseconds::zero()) co_return;
  asio::steady_timer timer(socket.get_executor(), duration);
  co_await timer.async_wait(kNoThrow);
}

asio::awaitable<bool> sendReply(tcp::socket& socket, std::span<const std::uint8_t> reply, const FaultOptions& faults,
                                const std::function<void()>& starting) {
  co_await pause(socket, faults.replyDelay);
  starting();
  bool first = true;
  for (const std::span<const std::uint8_t> piece : replyPieces(reply, faults.replyPieces)) {
    if (!first) co_await pause(socket, faults.pieceGap);
    first = false;
    const auto [error, written] =
        co_await asio::async_write(socket, asio::buffer(piece.data(), piece.size()), kNoThrow);
    if (error) co_return false;
  }
  co_return true;
}

void closeSocket(tcp::socket& socket) {
  asio::error_code ignored;
  socket.shutdown(tcp::socket::shutdown_both, ignored);
  socket.close(ignored);
}

}  // namespace bravik::board
