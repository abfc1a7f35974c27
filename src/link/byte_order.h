// Little-endian 16-bit words in byte buffers, as the board carries them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace bravik::link {

inline void storeWordLittleEndian(std::span<std::uint8_t> bytes, std::size_t offset, std::uint16_t word) noexcept {
  bytes[offset] = static_cast<std::uint8_t>(word & 0xFFu);
  bytes[offset + 1] = static_cast<std::uint8_t>(word >> 8);
}

[[nodiscard]] inline std::uint16_t loadWordLittleEndian(std::span<const std::uint8_t> bytes, std::size_t offset) noexcept {
  return static_cast<std::uint16_t>(bytes[offset] | bytes[offset + 1] << 8);
}

}  // namespace bravik::link
