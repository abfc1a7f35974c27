// The frames on the wire: the layout of a 256-byte request and the replies the board gives.
// The simulator decodes these itself, independently of the client library.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace bravik::board::wire {

inline constexpr std::size_t kRequestSize = 256;
using RequestBytes = std::array<std::uint8_t, kRequestSize>;
using ReplyBytes = std::vector<std::uint8_t>;

// Byte 0 names the frame kind.
inline constexpr std::size_t kKindOffset = 0;
inline constexpr std::uint8_t kRegisterFrame = 0xF0;
inline constexpr std::uint8_t kI2cFrame = 0xF1;

// Register frame: the address word in bytes 4-5, the data word of a write in bytes 6-7.
inline constexpr std::size_t kAddressWordOffset = 4;
inline constexpr std::size_t kDataWordOffset = 6;
inline constexpr std::uint16_t kWriteBit = 0x8000;
inline constexpr unsigned kBankShift = 11;
inline constexpr std::uint16_t kBankMask = 0x000F;
inline constexpr std::uint16_t kRegisterMask = 0x07FF;
// Register reply: a kind byte, then the register word, low byte first.
inline constexpr std::size_t kRegisterReplySize = 3;

// I2C frame.
inline constexpr std::size_t kI2cSubtypeOffset = 1;
inline constexpr std::size_t kI2cDirectionOffset = 2;
inline constexpr std::size_t kI2cCountOffset = 3;
inline constexpr std::size_t kI2cHeaderOffset = 4;
inline constexpr std::size_t kI2cOpeningOffset = 5;
inline constexpr std::size_t kI2cClosingOffset = 6;
inline constexpr std::size_t kI2cCountAgainOffset = 7;
inline constexpr std::size_t kI2cPrefixOffset = 8;
inline constexpr std::size_t kI2cDataOffset = 9;
inline constexpr std::uint8_t kI2cDirectionWrite = 0;
// The most data bytes one write frame can carry.
inline constexpr std::size_t kI2cMaxWriteData = kRequestSize - kI2cDataOffset;
// A write, and a read of no bytes, are answered with one byte.
inline constexpr std::size_t kI2cShortReplySize = 1;

inline constexpr std::uint16_t wordAt(const RequestBytes& bytes, std::size_t offset) {
  return static_cast<std::uint16_t>(bytes[offset] | (bytes[offset + 1] << 8));
}

}  // namespace bravik::board::wire
