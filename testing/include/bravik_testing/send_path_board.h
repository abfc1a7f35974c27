// A board that stops reading, so that the library's send path fills up: it answers each request
// without taking it off the connection, until a call stays stuck in a send. It counts the request
// bytes waiting for it, and it answers a request it cannot see yet (one still in the library's
// send buffer) a short while after the test said the call began. Then it either stays silent for
// good or starts reading again late, a little at a time.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

#include "platform/socket_platform.h"

namespace bravik::test {

class SendPathBoard {
 public:
  enum class AfterStall : std::uint8_t { staySilent, drainLate };
  // `drainAfter`: how long after the requests stopped coming the board starts reading again.
  SendPathBoard(AfterStall after, std::chrono::milliseconds drainAfter);
  ~SendPathBoard();
  SendPathBoard(const SendPathBoard&) = delete;
  SendPathBoard& operator=(const SendPathBoard&) = delete;

  [[nodiscard]] std::uint16_t port() const;
  // The library's requests have stopped coming: its send path is full.
  [[nodiscard]] bool stalled() const { return stalled_.load(); }

  // The test begins a call of `exchanges` exchanges, and ends it.
  void callBegins(std::size_t exchanges) {
    exchangesBegun_ += exchanges;
    ++callsBegun_;
  }
  void callEnded() { ++callsEnded_; }

 private:
  struct Server;
  void serve();

  AfterStall after_;
  std::chrono::milliseconds drainAfter_;
  std::unique_ptr<Server> server_;
  std::atomic<bool> stalled_{false};
  std::atomic<std::size_t> exchangesBegun_{0};
  std::atomic<std::size_t> callsBegun_{0};
  std::atomic<std::size_t> callsEnded_{0};
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

// Makes `call`, of `exchangesPerCall` exchanges on slot `slot`, until the board has stalled (or
// `bound` has passed) and then once more; reports whether it stalled and the longest time one
// call took. A call that runs past any bound of the library is ended with Disconnect, so that a
// fault fails the test instead of hanging it.
struct StalledRun {
  bool stalled = false;
  std::chrono::steady_clock::duration longestCall{};
};
StalledRun callUntilStalled(SendPathBoard& board, std::uint16_t slot, std::size_t exchangesPerCall,
                            const std::function<void()>& call);

// Makes the library's own send buffer on `socket` as small as the system allows, so that a few
// requests fill it.
void shrinkSendBuffer(platform::Socket socket);

}  // namespace bravik::test
