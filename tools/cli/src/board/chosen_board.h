// The board a command works on: the one named by --board or BRAVIK_BOARD, or else a simulated
// board that the tool starts in its own process (on 127.0.0.1, on a port the system picks,
// served on a thread of its own, its module supply switched on). It owns the slot connected to
// that board, and the built-in board lives exactly as long as that connection.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "board/connected_slot.h"
#include "bravik_board/simulator.h"

namespace bravik::cli {

struct BoardChoice {
  std::string endpoint;  // HOST:PORT, already checked; empty for the built-in board
  std::uint32_t slot = 0;
};

class ChosenBoard {
 public:
  // Throws BoardError when the board cannot be started or reached.
  explicit ChosenBoard(const BoardChoice& choice);

  [[nodiscard]] ConnectedSlot& slot() { return *slot_; }

 private:
  // Declared first so that it stops only after the slot has disconnected.
  std::unique_ptr<board::Simulator> builtIn_;
  std::optional<ConnectedSlot> slot_;
};

}  // namespace bravik::cli
