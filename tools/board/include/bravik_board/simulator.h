// The board simulator: a stateful model of one board behind a TCP listener, served by one event
// loop. Embedded by the command-line tool and the tests; also the standalone bravik-board program.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace bravik::board {

// Faults that users switch on to test their own error handling. All off by default.
struct FaultOptions {
  std::chrono::milliseconds replyDelay{0};  // wait this long before each reply
  std::size_t replyPieces = 1;              // split each reply into this many writes (1: whole)
  std::chrono::milliseconds pieceGap{0};    // pause between the pieces of a split reply
  std::size_t silentEvery = 0;              // leave every n-th request unanswered (0: never)
  std::size_t dropAfter = 0;                // close each connection after n requests (0: never)
};

// A board for the simulator to stand in front of: dotted IPv4 text or a host name, and a port.
struct ForwardTarget {
  std::string host;
  std::uint16_t port = 0;
};

struct SimulatorOptions {
  std::string listenAddress = "127.0.0.1";
  std::uint16_t port = 0;  // 0: the system picks a free port; port() tells which
  // Called on the event loop with one line per request and per reply; empty: no log.
  std::function<void(std::string_view line)> frameLog;
  FaultOptions faults;
  // When set, the model answers nothing: each connection is relayed to this board, its frames
  // are logged and the faults act on the board's replies. Only this address is ever dialled.
  std::optional<ForwardTarget> forwardTo;
};

class Simulator {
 public:
  explicit Simulator(SimulatorOptions options = {});
  ~Simulator();  // stops the loop and closes every connection
  Simulator(const Simulator&) = delete;
  Simulator& operator=(const Simulator&) = delete;

  // Binds and listens; throws std::system_error when the address or port cannot be had, and
  // std::runtime_error when the board of forwardTo has no address.
  void start();
  // Runs the event loop on the calling thread until stop(); start() must have been called.
  void run();
  // Runs the event loop on a thread of its own.
  void runInBackground();
  // Ends run() or the background thread; safe from any thread, and more than once.
  void stop();

  [[nodiscard]] std::uint16_t port() const;
  [[nodiscard]] std::size_t openConnections() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace bravik::board
