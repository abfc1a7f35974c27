// The boards on Asio, for both targets.
#include "support/boards.h"

#include <array>
#include <asio.hpp>
#include <asio/experimental/as_tuple.hpp>
#include <thread>

#include "support/raw_client.h"

namespace bravik::bench {

using asio::ip::tcp;

namespace {

constexpr auto kNoThrow = asio::experimental::as_tuple(asio::use_awaitable);

// The fixed content of every reply; only its size depends on the request.
constexpr std::array<std::uint8_t, kLongestReply> kReplyBytes = [] {
  std::array<std::uint8_t, kLongestReply> bytes{};
  for (std::size_t at = 0; at < bytes.size(); ++at) bytes[at] = static_cast<std::uint8_t>(at + 1);
  return bytes;
}();

tcp::endpoint loopbackAtAnyPort() { return {asio::ip::make_address_v4(kLoopbackText), 0}; }

asio::awaitable<void> serve(tcp::socket socket) {
  RequestBytes request{};
  for (;;) {
    const auto [readError, count] = co_await asio::async_read(socket, asio::buffer(request), kNoThrow);
    if (readError || count != request.size()) co_return;
    const std::size_t replySize = replySizeFor(request);
    const auto [writeError, written] =
        co_await asio::async_write(socket, asio::buffer(kReplyBytes, replySize), kNoThrow);
    if (writeError) co_return;
  }
}

}  // namespace

struct BenchBoard::Server {
  asio::io_context context{1};
  tcp::acceptor acceptor{context, loopbackAtAnyPort()};
  std::uint16_t port = acceptor.local_endpoint().port();
  std::thread thread;

  asio::awaitable<void> accept() {
    for (;;) {
      auto [error, socket] = co_await acceptor.async_accept(kNoThrow);
      if (error) co_return;
      asio::error_code ignored;  // a peer that is already gone ends its own serve() at once
      socket.set_option(tcp::no_delay(true), ignored);
      asio::co_spawn(context, serve(std::move(socket)), asio::detached);
    }
  }
};

BenchBoard::BenchBoard() : server_(std::make_unique<Server>()) {
  asio::co_spawn(server_->context, server_->accept(), asio::detached);
  server_->thread = std::thread([this] { server_->context.run(); });
}

BenchBoard::~BenchBoard() {
  server_->context.stop();
  server_->thread.join();
}

std::uint16_t BenchBoard::port() const noexcept { return server_->port; }

struct SilentBoard::Listener {
  asio::io_context context{1};
  tcp::acceptor acceptor{context, loopbackAtAnyPort()};
  std::uint16_t port = acceptor.local_endpoint().port();
};

SilentBoard::SilentBoard() : listener_(std::make_unique<Listener>()) {}

SilentBoard::~SilentBoard() = default;

std::uint16_t SilentBoard::port() const noexcept { return listener_->port; }

}  // namespace bravik::bench
