// What the fault options do to the requests of one connection, counted from 1.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "bravik_board/simulator.h"

namespace bravik::board {

// Every silentEvery-th request is carried out but gets no reply.
[[nodiscard]] bool isWithheld(const FaultOptions& faults, std::size_t requestNumber);

// The connection closes once the reply to request dropAfter is out.
[[nodiscard]] bool closesAfter(const FaultOptions& faults, std::size_t requestNumber);

// The reply cut into `pieces` writes of nearly equal size, never an empty one: a reply shorter
// than that goes one byte a write.
[[nodiscard]] std::vector<std::span<const std::uint8_t>> replyPieces(std::span<const std::uint8_t> reply,
                                                                     std::size_t pieces);

}  // namespace bravik::board
