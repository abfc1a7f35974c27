// A plain TCP client of the simulator, for the wire rules: it sends bytes exactly as told and
// shows the replies exactly as they arrive. Every wait is bounded.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include <asio.hpp>

#include "test_frames.h"

namespace bravik::board::test {

using namespace std::chrono_literals;

class RawClient {
 public:
  explicit RawClient(std::uint16_t port);

  void send(std::span<const std::uint8_t> bytes);  // in one write
  // The reply to `frame`, sent whole, gathered until it holds `replySize` bytes.
  Bytes exchange(const Frame& frame, std::size_t replySize);

  // Exactly `count` bytes, or fewer when they do not arrive within `bound`.
  Bytes receive(std::size_t count, std::chrono::milliseconds bound = 5s);
  // What arrives within `window`, for checking that nothing does.
  Bytes receiveWithin(std::chrono::milliseconds window);
  // The chunks of `count` bytes as single reads returned them.
  std::vector<Bytes> receiveChunks(std::size_t count, std::chrono::milliseconds bound = 5s);
  // Whether the simulator closes the connection within `bound`.
  bool closedByPeer(std::chrono::milliseconds bound = 5s);

 private:
  // Runs the pending operation until it completes or `bound` passes, then cancels it.
  void runFor(std::chrono::milliseconds bound);

  asio::io_context context_;
  asio::ip::tcp::socket socket_;
};

}  // namespace bravik::board::test
