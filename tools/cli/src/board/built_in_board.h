// The simulated board that the tool starts in its own process when no board is named: it
// listens on 127.0.0.1 on a port the system picks and serves on a thread of its own.
#pragma once

#include <cstdint>

#include "bravik_board/simulator.h"

namespace bravik::cli {

class BuiltInBoard {
 public:
  BuiltInBoard();  // throws std::system_error when it cannot listen
  ~BuiltInBoard() = default;
  BuiltInBoard(const BuiltInBoard&) = delete;
  BuiltInBoard& operator=(const BuiltInBoard&) = delete;

  [[nodiscard]] std::uint16_t port() const { return simulator_.port(); }

 private:
  board::Simulator simulator_;
};

inline constexpr const char* kBuiltInBoardAddress = "127.0.0.1";

}  // namespace bravik::cli
