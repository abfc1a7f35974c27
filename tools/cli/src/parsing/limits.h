// The largest values the board and the library take, checked before anything is sent.
#pragma once

#include <cstdint>

namespace bravik::cli::limits {

inline constexpr std::uint32_t kSlot = 1023;
inline constexpr std::uint32_t kBank = 15;
inline constexpr std::uint32_t kRegister = 2047;
inline constexpr std::uint32_t kWord = 0xFFFF;
inline constexpr std::uint32_t kByte = 0xFF;
inline constexpr std::uint32_t kEepromAddress = 0xFFFF;
inline constexpr std::uint32_t kEepromSize = kEepromAddress + 1;
inline constexpr std::uint32_t kI2cCount = 0xFF;

}  // namespace bravik::cli::limits
