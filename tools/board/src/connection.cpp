#include "connection.h"

#include <string>
#include <string_view>

#include <asio/experimental/as_tuple.hpp>

#include "board_clock.h"
#include "faults.h"
#include "frame_log.h"
#include "request.h"
#include "wire_format.h"

namespace bravik::board {
namespace {

using asio::ip::tcp;
constexpr auto kNoThrow = asio::experimental::as_tuple(asio::use_awaitable);

// The frame log lines of one connection, each led by the connection and request number.
class ConnectionLog {
 public:
  ConnectionLog(const SimulatorOptions& options, std::size_t connectionId)
      : log_(options.frameLog), prefix_("conn " + std::to_string(connectionId)) {}

  [[nodiscard]] bool enabled() const { return static_cast<bool>(log_); }

  void line(std::string_view text) const {
    if (enabled()) log_(prefix_ + ' ' + std::string(text));
  }
  void request(std::size_t number, std::string_view text) const { numbered(number, " <- ", text); }
  void reply(std::size_t number, std::string_view text) const { numbered(number, " -> ", text); }

 private:
  void numbered(std::size_t number, std::string_view arrow, std::string_view text) const {
    if (enabled()) log_(prefix_ + " #" + std::to_string(number) + std::string(arrow) + std::string(text));
  }

  const std::function<void(std::string_view)>& log_;
  std::string prefix_;
};

asio::awaitable<void> pause(tcp::socket& socket, std::chrono::milliseconds duration) {
  if (duration <= std::chrono::milliseconds::zero()) co_return;
  asio::steady_timer timer(socket.get_executor(), duration);
  co_await timer.async_wait(kNoThrow);
}

// Writes the reply, delayed and in pieces as the faults say; false when the socket failed.
// `starting` runs just before the first byte goes out, so that the log shows the reply before
// the client can act on it.
template <typename Starting>
asio::awaitable<bool> sendReply(tcp::socket& socket, const wire::ReplyBytes& reply, const FaultOptions& faults,
                                Starting starting) {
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

}  // namespace

asio::awaitable<void> serveConnection(tcp::socket socket, std::size_t connectionId, BoardModel& model,
                                      const SimulatorOptions& options) {
  const ConnectionLog log(options, connectionId);
  const FaultOptions& faults = options.faults;
  wire::RequestBytes request{};
  for (std::size_t number = 1;; ++number) {
    // A request may arrive in several pieces: gather all of its bytes.
    const auto [readError, received] = co_await asio::async_read(socket, asio::buffer(request), kNoThrow);
    if (readError) {
      log.line(readError == asio::error::eof ? "closed by the client" : "closed: " + readError.message());
      co_return;
    }
    const Request decoded = decodeRequest(request);
    if (log.enabled()) log.request(number, describeRequest(decoded));
    const wire::ReplyBytes reply = model.handle(decoded, Clock::now());
    if (isWithheld(faults, number)) {
      log.reply(number, "no reply (silent-every " + std::to_string(faults.silentEvery) + ")");
    } else if (!co_await sendReply(socket, reply, faults, [&] {
                 if (log.enabled()) log.reply(number, describeReply(decoded, reply));
               })) {
      log.line("closed: the reply could not be written");
      co_return;
    }
    if (closesAfter(faults, number)) {
      log.line("closed by the board after " + std::to_string(number) + " requests (drop-after)");
      closeSocket(socket);
      co_return;
    }
  }
}

}  // namespace bravik::board
