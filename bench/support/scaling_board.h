// The board that the scaling and throughput figures measure: the board simulator where the build
// has it, else the bench board (and the report says which).
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

namespace bravik::bench {

class ScalingBoard {
 public:
  virtual ~ScalingBoard() = default;
  [[nodiscard]] virtual std::uint16_t port() const = 0;
};

// Starts the board, serving on a thread of its own.
[[nodiscard]] std::unique_ptr<ScalingBoard> startScalingBoard();

// "simulator" or "bench board".
[[nodiscard]] std::string_view scalingBoardName() noexcept;

[[nodiscard]] bool scalingBoardIsSimulator() noexcept;

}  // namespace bravik::bench
