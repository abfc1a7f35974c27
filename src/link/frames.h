// The shape of the board's frames: a request is always 256 bytes, and the bytes of every reply
// land in a response area of 1024.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace bravik::link {

inline constexpr std::size_t kRequestFrameSize = 256;
inline constexpr std::size_t kResponseAreaSize = 1024;

// Request byte 0 names the frame kind in every frame.
inline constexpr std::size_t kCommandOffset = 0;

using RequestFrame = std::array<std::uint8_t, kRequestFrameSize>;
using ResponseArea = std::array<std::uint8_t, kResponseAreaSize>;

// Little-endian 16-bit words, as the board carries them.
inline void storeWordLittleEndian(std::span<std::uint8_t> bytes, std::size_t offset, std::uint16_t word) noexcept {
  bytes[offset] = static_cast<std::uint8_t>(word & 0xFFu);
  bytes[offset + 1] = static_cast<std::uint8_t>(word >> 8);
}

[[nodiscard]] inline std::uint16_t loadWordLittleEndian(std::span<const std::uint8_t> bytes,
                                                        std::size_t offset) noexcept {
  return static_cast<std::uint16_t>(bytes[offset] | bytes[offset + 1] << 8);
}

}  // namespace bravik::link
