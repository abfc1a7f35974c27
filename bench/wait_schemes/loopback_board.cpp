/*
 * Runs an accept loop on one thread and a serving loop on a further thread for each connection.
 * The constructor gets the socket listening before the accept thread starts, and that thread
 * records each accepted socket and its server under the lock. A server reads a whole request,
 * sends as many zero bytes as replySizeFor gives, and ends when the peer closes or a call fails.
 */
#include "wait_schemes/loopback_board.h"

#include <array>
#include <stdexcept>

#include "support/wire_format.h"

namespace bravik::bench {
namespace {

bool receiveWhole(SOCKET connection, std::span<std::uint8_t> bytes) {
  std::size_t received = 0;
  while (received < bytes.size()) {
    const int count = ::recv(connection, reinterpret_cast<char*>(bytes.data() + received),
                             static_cast<int>(bytes.size() - received), 0);
    if (count <= 0) return false;
    received += static_cast<std::size_t>(count);
  }
  return true;
}

void serve(SOCKET connection) {
  RequestBytes request{};
  std::array<char, kLongestReply> reply{};
  while (receiveWhole(connection, request)) {
    const int size = static_cast<int>(replySizeFor(request));
    if (::send(connection, reply.data(), size, 0) != size) return;
  }
}

}  // namespace

LoopbackBoard::LoopbackBoard() : listener_(::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP)) {
  if (listener_ == INVALID_SOCKET) throw std::runtime_error("socket");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int length = sizeof address;
  if (::bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener_, SOMAXCONN) != 0 ||
      ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    ::closesocket(listener_);
    throw std::runtime_error("listen");
  }
  // Binding to port 0 lets the system choose, so the number is known only after getsockname.
  port_ = ntohs(address.sin_port);
  acceptor_ = std::thread([this] { acceptConnections(); });
}

LoopbackBoard::~LoopbackBoard() {
  ::closesocket(listener_);
  acceptor_.join();
  const std::lock_guard lock(lock_);
  // The acceptor has ended, so the lists no longer grow. The shutdown wakes a server blocked in
  // recv but keeps the handle open until that thread is joined, so its value cannot be reused
  // under it.
  for (const SOCKET connection : connections_) ::shutdown(connection, SD_BOTH);
  for (std::thread& server : servers_) server.join();
  for (const SOCKET connection : connections_) ::closesocket(connection);
}

void LoopbackBoard::acceptConnections() {
  for (;;) {
    const SOCKET connection = ::accept(listener_, nullptr, nullptr);
    if (connection == INVALID_SOCKET) return;
    const BOOL noDelay = TRUE;
    ::setsockopt(connection, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&noDelay), sizeof noDelay);
    const std::lock_guard lock(lock_);
    connections_.push_back(connection);
    servers_.emplace_back(serve, connection);
  }
}

}  // namespace bravik::bench
