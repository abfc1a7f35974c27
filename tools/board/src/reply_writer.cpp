#include "reply_writer.h"

#include <asio/experimental/as_tuple.hpp>

#include "faults.h"

namespace bravik::board {
namespace {

using asio::ip::tcp;
constexpr auto kNoThrow = asio::experimental::as_tuple(asio::use_awaitable);

}  // namespace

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
    const auto [error, written] = co_await asio::async_write(socket, asio::buffer(piece.data(), piece.size()), kNoThrow);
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
