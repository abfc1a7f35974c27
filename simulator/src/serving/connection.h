// Serving one client connection: gather 256-byte requests, answer each, apply the faults.
#pragma once

#include <cstddef>

#include <asio.hpp>

#include "model/board_model.h"
#include "bravik_board/simulator.h"

namespace bravik::board {

// Ends when the client closes the connection, on a socket error, or when a fault closes it.
asio::awaitable<void> serveConnection(asio::ip::tcp::socket socket, std::size_t connectionId, BoardModel& model,
                                      const SimulatorOptions& options);

}  // namespace bravik::board
