// The process-wide request frame and response area that every exchange uses.
// Neither is ever cleared: a frame goes out with whatever earlier frames left in the bytes it
// does not write, and a reply overwrites only the bytes that arrive.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace bravik::link {

inline constexpr std::size_t kRequestFrameSize = 256;
inline constexpr std::size_t kResponseAreaSize = 1024;

// Request byte 0 names the frame kind in every frame.
inline constexpr std::size_t kCommandOffset = 0;

using RequestFrame = std::array<std::uint8_t, kRequestFrameSize>;
using ResponseArea = std::array<std::uint8_t, kResponseAreaSize>;

[[nodiscard]] RequestFrame& requestFrame() noexcept;
[[nodiscard]] ResponseArea& responseArea() noexcept;

}  // namespace bravik::link
