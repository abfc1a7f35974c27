// The board that the scaling and throughput figures measure: the board simulator, serving on a
// thread of its own.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include <bravik_board/simulator.h>

namespace bravik::bench {

class ScalingBoard {
 public:
  ScalingBoard() {
    simulator_.start();
    simulator_.runInBackground();
  }
  ~ScalingBoard() { simulator_.stop(); }
  ScalingBoard(const ScalingBoard&) = delete;
  ScalingBoard& operator=(const ScalingBoard&) = delete;

  [[nodiscard]] std::uint16_t port() const { return simulator_.port(); }

 private:
  board::Simulator simulator_;
};

[[nodiscard]] inline std::unique_ptr<ScalingBoard> startScalingBoard() { return std::make_unique<ScalingBoard>(); }

// What the report names as the scaling board.
[[nodiscard]] constexpr std::string_view scalingBoardName() noexcept { return "simulator"; }

}  // namespace bravik::bench
