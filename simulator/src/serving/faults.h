// What the fault options do to the requests of one connection, counted from 1, and writing a
// reply to a client as they say: delayed, in pieces.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include <asio.hpp>
#include <asio/experimental/as_tuple.hpp>

#include "bravik_board/simulator.h"

namespace bravik::board {

// For awaited socket operations that give their error rather than throw it.
inline constexpr auto kNoThrow = asio::experimental::as_tuple(asio::use_awaitable);

// Every silentEvery-th request is carried out but gets no reply.
[[nodiscard]] bool isWithheld(const FaultOptions& faults, std::size_t requestNumber);

// The connection closes once the reply to request dropAfter is out.
[[nodiscard]] bool closesAfter(const FaultOptions& faults, std::size_t requestNumber);

// The reply cut into `pieces` writes of nearly equal size, never an empty one: a reply shorter
// than that goes one byte a write.
[[nodiscard]] std::vector<std::span<const std::uint8_t>> replyPieces(std::span<const std::uint8_t> reply,
                                                                     std::size_t pieces);

// Waits `duration` on the socket's executor (nothing for zero or less).
asio::awaitable<void> pause(asio::ip::tcp::socket& socket, std::chrono::milliseconds duration);

// Writes the reply, delayed and in pieces as the faults say; false when the socket failed.
// `starting` runs just before the first byte goes out, so that the log shows the reply before
// the client can act on it.
asio::awaitable<bool> sendReply(asio::ip::tcp::socket& socket, std::span<const std::uint8_t> reply,
                                const FaultOptions& faults, const std::function<void()>& starting);

void closeSocket(asio::ip::tcp::socket& socket);

}  // namespace bravik::board
