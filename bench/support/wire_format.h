// The board's framing as the benchmarks need it: 256-byte requests and the size of each reply.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace bravik::bench {

inline constexpr std::size_t kRequestSize = 256;
using RequestBytes = std::array<std::uint8_t, kRequestSize>;

// The longest reply: an I2C read of 255 bytes.
inline constexpr std::size_t kLongestReply = 255;

inline constexpr std::uint8_t kRegisterCommand = 0xF0;
inline constexpr std::uint8_t kI2cCommand = 0xF1;
inline constexpr std::uint8_t kI2cSubCommand = 0x07;
inline constexpr std::size_t kAddressWordOffset = 4;
inline constexpr std::size_t kI2cDirectionOffset = 2;
inline constexpr std::size_t kI2cCountOffset = 3;
inline constexpr std::uint8_t kI2cDirectionRead = 1;
inline constexpr std::uint8_t kWriteFlagInHighByte = 0x80;

inline constexpr std::size_t kRegisterReadReplySize = 3;
inline constexpr std::size_t kWriteReplySize = 1;

// What a request asks the board to send back: 3 bytes for a register read, n for an I2C read of
// n (at least one), 1 for every write.
[[nodiscard]] constexpr std::size_t replySizeFor(std::span<const std::uint8_t, kRequestSize> request) noexcept {
  if (request[0] == kRegisterCommand) {
    const bool isWrite = (request[kAddressWordOffset + 1] & kWriteFlagInHighByte) != 0;
    return isWrite ? kWriteReplySize : kRegisterReadReplySize;
  }
  if (request[0] == kI2cCommand && request[1] == kI2cSubCommand && request[kI2cDirectionOffset] == kI2cDirectionRead) {
    return std::max<std::size_t>(request[kI2cCountOffset], 1);
  }
  return kWriteReplySize;
}

// A register read request for `reg` of bank 0, as the library builds it.
[[nodiscard]] constexpr RequestBytes registerReadRequest(std::uint16_t reg) noexcept {
  RequestBytes request{};
  request[0] = kRegisterCommand;
  request[kAddressWordOffset] = static_cast<std::uint8_t>(reg & 0xFFu);
  request[kAddressWordOffset + 1] = static_cast<std::uint8_t>((reg >> 8) & 0x07u);
  return request;
}

}  // namespace bravik::bench
