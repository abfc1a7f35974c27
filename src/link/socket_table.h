// The process-wide table of connection slots: one socket (or none) per connection index.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/socket_platform.h"

namespace bravik::link {

inline constexpr std::size_t kSlotCount = 1024;

[[nodiscard]] constexpr bool isValidSlot(std::uint16_t connIndex) noexcept { return connIndex < kSlotCount; }

// The socket that slot `connIndex` holds; kNoSocket for an empty slot or an index out of range.
[[nodiscard]] platform::Socket socketInSlot(std::uint16_t connIndex) noexcept;

// Puts `socket` (or kNoSocket) in a slot; the index must be valid.
void storeInSlot(std::uint16_t connIndex, platform::Socket socket) noexcept;

}  // namespace bravik::link
