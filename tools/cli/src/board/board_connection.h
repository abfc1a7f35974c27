// The board a command works on: the one named by --board or BRAVIK_BOARD, or else the built-in
// simulated board, which lives exactly as long as the connection to it.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "board/board_session.h"
#include "board/built_in_board.h"

namespace bravik::cli {

struct BoardChoice {
  std::string endpoint;  // HOST:PORT, already checked; empty for the built-in board
  std::uint32_t slot = 0;
};

class BoardConnection {
 public:
  // Throws BoardError when the board cannot be reached.
  explicit BoardConnection(const BoardChoice& choice);

  [[nodiscard]] BoardSession& session() { return *session_; }

 private:
  // Declared first so that it stops only after the session has disconnected.
  std::unique_ptr<BuiltInBoard> builtIn_;
  std::optional<BoardSession> session_;
};

}  // namespace bravik::cli
