// --forward: standing in front of a real board, one client connection relayed to it, with the frame log
// and the faults applied to the board's replies.
#pragma once

#include <cstddef>
#include <string>

#include <asio.hpp>

#include "bravik_board/simulator.h"

namespace bravik::board {

struct BoardAddress {
  asio::ip::tcp::resolver::results_type endpoints;  // resolved once, when the simulator starts
  std::string text;                                 // HOST:PORT as the user gave it
};

// Dials the board for the client; ends when either side closes, on a socket error, or when a
// fault closes the connection.
asio::awaitable<void> forwardConnection(asio::ip::tcp::socket client, std::size_t connectionId,
                                        const BoardAddress& board, const SimulatorOptions& options);

}  // namespace bravik::board
