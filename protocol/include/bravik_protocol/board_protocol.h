// The board's wire format as the board side reads and writes it: the simulator, the tests' fake
// boards, the fuzzers and the benchmarks. Frame sizes, offsets, commands and register numbers,
// under the names the library uses. Written from the interface description, never from the
// library's headers, so that a slip in one shows against the other.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace bravik::protocol {

// Every request is one frame of this size; a reply is as long as its request asks for.
inline constexpr std::size_t kRequestFrameSize = 256;
inline constexpr std::size_t kResponseAreaSize = 1024;
using RequestBytes = std::array<std::uint8_t, kRequestFrameSize>;

// Request byte 0 names the frame kind.
inline constexpr std::size_t kCommandOffset = 0;

// The one-byte result of every exported board operation.
inline constexpr std::uint8_t kSuccess = 1;
inline constexpr std::uint8_t kFailure = 0;

// Register frames: the address word in bytes 4-5, a write's data word in bytes 6-7, both
// little-endian; address word bit 15 = write, bits 11-14 = bank, bits 0-10 = register number.
inline constexpr std::uint8_t kRegisterCommand = 0xF0;
inline constexpr std::size_t kAddressWordOffset = 4;
inline constexpr std::size_t kDataWordOffset = 6;
inline constexpr std::uint16_t kWriteBit = 0x8000;
inline constexpr unsigned kBankShift = 11;
inline constexpr std::uint16_t kBankMask = 0x000F;
inline constexpr std::uint16_t kRegisterMask = 0x07FF;
inline constexpr std::uint16_t kAddressFieldsMask = 0x7FFF;

// A register reply: a read's word in bytes 1 (low) and 2 (high); a write needs only byte 0.
inline constexpr std::size_t kReplyWordOffset = 1;
inline constexpr std::size_t kReadReplyBytes = 3;
inline constexpr std::size_t kWriteReplyBytes = 1;

// I2C frames: bytes 0-1 are 0xF1 0x07, then the fields below; a write's data from byte 9.
inline constexpr std::uint8_t kI2cCommand = 0xF1;
inline constexpr std::uint8_t kI2cSubCommand = 0x07;
inline constexpr std::size_t kDirectionOffset = 2;
inline constexpr std::size_t kCountOffset = 3;
inline constexpr std::size_t kHeaderOffset = 4;
inline constexpr std::size_t kOpeningOffset = 5;
inline constexpr std::size_t kClosingOffset = 6;
inline constexpr std::size_t kCountAgainOffset = 7;
inline constexpr std::size_t kPrefixOffset = 8;
inline constexpr std::size_t kDataOffset = 9;
inline constexpr std::uint8_t kDirectionWrite = 0;
inline constexpr std::uint8_t kDirectionRead = 1;
// A write goes out in segments of at most this many data bytes, one frame each.
inline constexpr std::size_t kSegmentSize = 64;
// The longest I2C transfer, and so the longest reply: a read of 255 bytes.
inline constexpr std::size_t kLongestTransfer = 255;

// Register numbers. Network settings live in bank 0, two words each: octets 1|2 in the first,
// 3|4 in the second.
namespace reg {
inline constexpr std::uint16_t kPortSetting = 2;
inline constexpr std::uint16_t kEepromAddress = 10;
inline constexpr std::uint16_t kEepromData = 11;
inline constexpr std::uint16_t kModuleSupply = 53;           // millivolts, 0 = off
inline constexpr std::uint16_t kVccNoiseAmplitude = 57;      // millivolts, peak
inline constexpr std::uint16_t kVccNoiseFrequencyHigh = 58;  // hertz, bits 16-31
inline constexpr std::uint16_t kVccNoiseFrequencyLow = 59;   // hertz, bits 0-15

// Readings: computed by the board when read; writes leave them as they are.
inline constexpr std::uint16_t kTemperature = 16;
inline constexpr std::uint16_t kCurrentSense = 36;
inline constexpr std::uint16_t kCurrentVccTx = 37;
inline constexpr std::uint16_t kCurrentVccRx = 38;
inline constexpr std::uint16_t kVoltageVcc = 39;
inline constexpr std::uint16_t kVoltageVccTx = 40;
inline constexpr std::uint16_t kVoltageVccRx = 41;
inline constexpr std::uint16_t kVoltageVcc1 = 64;
inline constexpr std::uint16_t kCurrentVcc1 = 65;

inline constexpr std::uint16_t kNetworkBank = 0;
inline constexpr std::uint16_t kIpAddressSecondWord = 3;
inline constexpr std::uint16_t kIpAddressFirstWord = 4;
inline constexpr std::uint16_t kSubnetMaskSecondWord = 5;
inline constexpr std::uint16_t kSubnetMaskFirstWord = 6;
inline constexpr std::uint16_t kGatewaySecondWord = 7;
inline constexpr std::uint16_t kGatewayFirstWord = 8;
}  // namespace reg

// Voltages are unsigned fixed-point words with eight fraction bits.
inline constexpr double kVoltsPerCount = 1.0 / 256.0;

[[nodiscard]] constexpr std::uint8_t lowByte(std::uint16_t word) noexcept {
  return static_cast<std::uint8_t>(word & 0xFFu);
}
[[nodiscard]] constexpr std::uint8_t highByte(std::uint16_t word) noexcept {
  return static_cast<std::uint8_t>(word >> 8);
}
[[nodiscard]] constexpr std::uint16_t wordAt(std::span<const std::uint8_t> bytes, std::size_t offset) noexcept {
  return static_cast<std::uint16_t>(bytes[offset] | bytes[offset + 1] << 8);
}
constexpr void putWord(std::span<std::uint8_t> bytes, std::size_t offset, std::uint16_t word) noexcept {
  bytes[offset] = lowByte(word);
  bytes[offset + 1] = highByte(word);
}

// A register number of 2048 or more spills into the bank field; bit 15 is the write bit alone.
[[nodiscard]] constexpr std::uint16_t addressWord(bool isWrite, std::uint16_t bank, std::uint16_t reg) noexcept {
  const auto fields = static_cast<std::uint16_t>(((bank & kBankMask) << kBankShift | reg) & kAddressFieldsMask);
  return isWrite ? static_cast<std::uint16_t>(fields | kWriteBit) : fields;
}

// What a request frame names.
[[nodiscard]] constexpr bool isRegisterFrame(std::span<const std::uint8_t> frame) noexcept {
  return frame[kCommandOffset] == kRegisterCommand;
}
[[nodiscard]] constexpr bool isI2cFrame(std::span<const std::uint8_t> frame) noexcept {
  return frame[kCommandOffset] == kI2cCommand && frame[kCommandOffset + 1] == kI2cSubCommand;
}
[[nodiscard]] constexpr bool isRegisterWrite(std::span<const std::uint8_t> frame) noexcept {
  return (wordAt(frame, kAddressWordOffset) & kWriteBit) != 0;
}
[[nodiscard]] constexpr std::uint16_t registerNamed(std::span<const std::uint8_t> frame) noexcept {
  return static_cast<std::uint16_t>(wordAt(frame, kAddressWordOffset) & kRegisterMask);
}
[[nodiscard]] constexpr std::uint16_t bankNamed(std::span<const std::uint8_t> frame) noexcept {
  return static_cast<std::uint16_t>(wordAt(frame, kAddressWordOffset) >> kBankShift & kBankMask);
}

// How many reply bytes a request asks the board for: 3 for a register read, n for an I2C read of
// n (at least one), 1 for every write.
[[nodiscard]] constexpr std::size_t replySizeFor(std::span<const std::uint8_t> frame) noexcept {
  if (isRegisterFrame(frame)) return isRegisterWrite(frame) ? kWriteReplyBytes : kReadReplyBytes;
  if (isI2cFrame(frame) && frame[kDirectionOffset] == kDirectionRead) {
    return frame[kCountOffset] == 0 ? std::size_t{1} : frame[kCountOffset];
  }
  return kWriteReplyBytes;
}

}  // namespace bravik::protocol
