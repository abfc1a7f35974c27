// The one-byte result that every exported board operation returns.
#pragma once

#include <cstdint>

namespace bravik::link {

inline constexpr std::uint8_t kSuccess = 1;
inline constexpr std::uint8_t kFailure = 0;

[[nodiscard]] constexpr std::uint8_t resultFlag(bool succeeded) noexcept { return succeeded ? kSuccess : kFailure; }

}  // namespace bravik::link
