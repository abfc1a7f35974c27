// The module supply setting from a float: truncated toward zero, then its low 16 bits.
#pragma once

#include <cstdint>

namespace bravik::registers {

// A NaN, or a value whose truncation lies outside the signed 32-bit range, counts as the most
// negative 32-bit integer, whose low 16 bits are 0. No plain cast ever sees such a value.
[[nodiscard]] constexpr std::uint16_t moduleSupplyWord(float moduleVcc) noexcept {
  constexpr float kLowestInRange = -2147483648.0F;    // -2^31, exact in a float
  constexpr float kAboveRange = 2147483648.0F;        // 2^31
  const bool inRange = moduleVcc >= kLowestInRange && moduleVcc < kAboveRange;  // false for NaN
  const std::int32_t truncated = inRange ? static_cast<std::int32_t>(moduleVcc) : INT32_MIN;
  return static_cast<std::uint16_t>(static_cast<std::uint32_t>(truncated) & 0xFFFFU);
}

}  // namespace bravik::registers
