// A board for the wait-scheme benchmark, on plain blocking Winsock: it listens on 127.0.0.1,
// serves every connection on a thread of its own, gathers each 256-byte request and answers at
// once with a reply of the size the request asks for.
#pragma once

#include <winsock2.h>

#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace bravik::bench {

class LoopbackBoard {
 public:
  LoopbackBoard();  // throws std::runtime_error when it cannot listen
  ~LoopbackBoard();
  LoopbackBoard(const LoopbackBoard&) = delete;
  LoopbackBoard& operator=(const LoopbackBoard&) = delete;

  [[nodiscard]] std::uint16_t port() const noexcept { return port_; }

 private:
  void acceptConnections();

  SOCKET listener_;
  std::uint16_t port_ = 0;
  std::mutex lock_;
  std::vector<SOCKET> connections_;
  std::vector<std::thread> servers_;
  std::thread acceptor_;
};

}  // namespace bravik::bench
