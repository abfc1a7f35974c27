// Writing a reply to a client as the fault options say: delayed, in pieces.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <span>

#include <asio.hpp>

#include "bravik_board/simulator.h"

namespace bravik::board {

// Waits `duration` on the socket's executor (nothing for zero or less).
asio::awaitable<void> pause(asio::ip::tcp::socket& socket, std::chrono::milliseconds duration);

// Writes the reply, delayed and in pieces as the faults say; false when the socket failed.
// `starting` runs just before the first byte goes out, so that the log shows the reply before
// the client can act on it.
asio::awaitable<bool> sendReply(asio::ip::tcp::socket& socket, std::span<const std::uint8_t> reply,
                                const FaultOptions& faults, const std::function<void()>& starting);

void closeSocket(asio::ip::tcp::socket& socket);

}  // namespace bravik::board
