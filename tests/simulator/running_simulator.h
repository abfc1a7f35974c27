// A simulator listening on a free loopback port, its event loop on a thread of its own.
#pragma once

#include <chrono>
#include <cstdint>
#include <thread>
#include <utility>

#include "bravik_board/simulator.h"

namespace bravik::board::test {

using namespace std::chrono_literals;

inline constexpr const char* kLoopback = "127.0.0.1";

class RunningSimulator {
 public:
  explicit RunningSimulator(SimulatorOptions options = {}) : simulator_(std::move(options)) {
    simulator_.start();
    simulator_.runInBackground();
  }

  [[nodiscard]] std::uint16_t port() const { return simulator_.port(); }
  [[nodiscard]] std::size_t openConnections() const { return simulator_.openConnections(); }

 private:
  Simulator simulator_;
};

// Polls `condition` until it holds or `bound` has passed; returns whether it came true.
template <typename Condition>
bool waitUntil(Condition condition, std::chrono::milliseconds bound = 5s) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

}  // namespace bravik::board::test
