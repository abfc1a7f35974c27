// What the command line asks for: which board, and the command to run on it once connected.
#pragma once

#include <functional>

#include "board/board_connection.h"
#include "board/board_session.h"

namespace bravik::cli {

using CommandAction = std::function<void(BoardSession&)>;

struct Invocation {
  BoardChoice board;
  CommandAction action;  // set by the chosen subcommand's callback
};

}  // namespace bravik::cli
