// The wait schemes' board of Windows builds, on plain blocking Winsock: every connection is
// served on a thread of its own.
#include <winsock2.h>

#include <array>
#include <mutex>
#include <span>
#include <stdexcept>
#include <thread>
#include <vector>

#include "support/boards.h"
#include "support/raw_client.h"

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

struct LoopbackBoard::Server {
  Server();
  ~Server();
  void acceptConnections();

  SOCKET listener;
  std::uint16_t port = 0;
  std::mutex lock;
  std::vector<SOCKET> connections;
  std::vector<std::thread> servers;
  std::thread acceptor;
};

LoopbackBoard::Server::Server() : listener(::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP)) {
  if (listener == INVALID_SOCKET) throw std::runtime_error("socket");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int length = sizeof address;
  if (::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener, SOMAXCONN) != 0 ||
      ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    ::closesocket(listener);
    throw std::runtime_error("listen");
  }
  port = ntohs(address.sin_port);
  acceptor = std::thread([this] { acceptConnections(); });
}

LoopbackBoard::Server::~Server() {
  ::closesocket(listener);
  acceptor.join();
  const std::lock_guard held(lock);
  for (const SOCKET connection : connections) ::shutdown(connection, SD_BOTH);
  for (std::thread& server : servers) server.join();
  for (const SOCKET connection : connections) ::closesocket(connection);
}

void LoopbackBoard::Server::acceptConnections() {
  for (;;) {
    const SOCKET connection = ::accept(listener, nullptr, nullptr);
    if (connection == INVALID_SOCKET) return;
    const BOOL noDelay = TRUE;
    ::setsockopt(connection, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&noDelay), sizeof noDelay);
    const std::lock_guard held(lock);
    connections.push_back(connection);
    servers.emplace_back(serve, connection);
  }
}

LoopbackBoard::LoopbackBoard() : server_(std::make_unique<Server>()) {}

LoopbackBoard::~LoopbackBoard() = default;

std::uint16_t LoopbackBoard::port() const noexcept { return server_->port; }

}  // namespace bravik::bench
