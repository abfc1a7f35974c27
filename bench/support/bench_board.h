// The benchmarks' own board: a loopback listener served by Asio on a thread of its own, which
// gathers every 256-byte request and answers it at once with a fixed reply of the size the
// request asks for. Library and raw clients face exactly this board, so that their figures
// differ by the client alone.
#pragma once

#include <cstdint>
#include <memory>

namespace bravik::bench {

class BenchBoard {
 public:
  BenchBoard();   // listens on 127.0.0.1 at a port the system picks, and serves at once
  ~BenchBoard();  // stops serving and closes every connection
  BenchBoard(const BenchBoard&) = delete;
  BenchBoard& operator=(const BenchBoard&) = delete;

  [[nodiscard]] std::uint16_t port() const noexcept;

 private:
  struct Server;
  std::unique_ptr<Server> server_;
};

}  // namespace bravik::bench
