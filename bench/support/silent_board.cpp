#include "support/silent_board.h"

#include <asio.hpp>

namespace bravik::bench {

using asio::ip::tcp;

struct SilentBoard::Listener {
  asio::io_context context{1};
  tcp::acceptor acceptor{context, tcp::endpoint(asio::ip::make_address_v4("127.0.0.1"), 0)};
  std::uint16_t port = acceptor.local_endpoint().port();
};

SilentBoard::SilentBoard() : listener_(std::make_unique<Listener>()) {}

SilentBoard::~SilentBoard() = default;

std::uint16_t SilentBoard::port() const noexcept { return listener_->port; }

}  // namespace bravik::bench
