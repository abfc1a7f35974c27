// The stand-in boards of the benchmarks, each listening on 127.0.0.1 at a port the system picks;
// those that answer serve on threads of their own:
// - BenchBoard: Asio; gathers every 256-byte request and answers it at once with a fixed reply of
//   the size the request asks for. Library and raw clients face exactly this board, so that their
//   figures differ by the client alone.
// - SilentBoard: a listener that never accepts. The system completes the handshake and queues the
//   request unread, so that a call on a slot connected to it waits until its reply time-out or
//   until the slot is disconnected.
// - SimulatorBoard: the board simulator (the Google Benchmark program only).
// - LoopbackBoard: plain blocking Winsock, a thread per connection, answering as the bench board
//   does (Windows builds only: the wait schemes' board).
#pragma once

#include <cstdint>
#include <memory>

namespace bravik::board {
class Simulator;
struct SimulatorOptions;
}  // namespace bravik::board

namespace bravik::bench {

class BenchBoard {
 public:
  BenchBoard();   // serves at once
  ~BenchBoard();  // stops serving and closes every connection
  BenchBoard(const BenchBoard&) = delete;
  BenchBoard& operator=(const BenchBoard&) = delete;

  [[nodiscard]] std::uint16_t port() const noexcept;

 private:
  struct Server;
  std::unique_ptr<Server> server_;
};

class SilentBoard {
 public:
  SilentBoard();
  ~SilentBoard();  // closes the listener and every connection still queued on it
  SilentBoard(const SilentBoard&) = delete;
  SilentBoard& operator=(const SilentBoard&) = delete;

  [[nodiscard]] std::uint16_t port() const noexcept;

 private:
  struct Listener;
  std::unique_ptr<Listener> listener_;
};

class SimulatorBoard {
 public:
  SimulatorBoard();  // the simulator's defaults
  explicit SimulatorBoard(const board::SimulatorOptions& options);
  ~SimulatorBoard();
  SimulatorBoard(const SimulatorBoard&) = delete;
  SimulatorBoard& operator=(const SimulatorBoard&) = delete;

  [[nodiscard]] std::uint16_t port() const;

 private:
  std::unique_ptr<board::Simulator> simulator_;
};

class LoopbackBoard {
 public:
  LoopbackBoard();  // throws std::runtime_error when it cannot listen
  ~LoopbackBoard();
  LoopbackBoard(const LoopbackBoard&) = delete;
  LoopbackBoard& operator=(const LoopbackBoard&) = delete;

  [[nodiscard]] std::uint16_t port() const noexcept;

 private:
  struct Server;
  std::unique_ptr<Server> server_;
};

}  // namespace bravik::bench
