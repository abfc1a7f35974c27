// Layout of the register frame (request byte 0 = 0xF0) and of its reply.
#pragma once

#include <cstddef>
#include <cstdint>

namespace bravik::registers {

inline constexpr std::uint8_t kRegisterCommand = 0xF0;

// Request: the address word in bytes 4-5, a write's data word in bytes 6-7, both little-endian.
inline constexpr std::size_t kAddressWordOffset = 4;
inline constexpr std::size_t kDataWordOffset = 6;

// Address word: bit 15 = write, bits 11-14 = bank, bits 0-10 = register number.
inline constexpr std::uint16_t kWriteBit = 0x8000;
inline constexpr unsigned kBankShift = 11;
inline constexpr std::uint16_t kBankMask = 0x000F;
inline constexpr std::uint16_t kAddressFieldsMask = 0x7FFF;

// Reply: a read's register word in bytes 1-2, little-endian.
inline constexpr std::size_t kReplyWordOffset = 1;

// Reply bytes that an access needs before it decodes: the word of a read, the arrival of a write.
inline constexpr std::size_t kReadReplyBytes = kReplyWordOffset + 2;
inline constexpr std::size_t kWriteReplyBytes = 1;

[[nodiscard]] constexpr std::uint16_t addressWord(bool isWrite, std::uint16_t bank, std::uint16_t reg) noexcept {
  const auto fields = static_cast<std::uint16_t>(((bank & kBankMask) << kBankShift | reg) & kAddressFieldsMask);
  return isWrite ? static_cast<std::uint16_t>(fields | kWriteBit) : fields;
}

}  // namespace bravik::registers
