// The frames on the wire as the simulator decodes them: the board side's one statement of the
// format (bravik_protocol/board_protocol.h, shared with the tests' fake boards and the fuzzers),
// independent of the client library's, and what the simulator derives from it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "bravik_protocol/board_protocol.h"

namespace bravik::board::wire {

using protocol::RequestBytes;
using ReplyBytes = std::vector<std::uint8_t>;

// The most data bytes one I2C write frame can carry.
inline constexpr std::size_t kI2cMaxWriteData = protocol::kRequestFrameSize - protocol::kDataOffset;
// An I2C write, and a read of no bytes, are answered with one byte.
inline constexpr std::size_t kI2cShortReplySize = protocol::kWriteReplyBytes;

}  // namespace bravik::board::wire
