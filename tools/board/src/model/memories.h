// The memories on the board, filled with identification text (fixed fields of space-padded
// ASCII): the EEPROM of each bank, reached through the address register and the data register,
// and the I2C bus with its two identification memories.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>

#include "wire/request.h"
#include "wire/wire_format.h"

namespace bravik::board {

inline constexpr std::size_t kEepromSize = 2048;

class Eeprom {
 public:
  // Filled with the identification of the module in bank `bank`; the rest reads 0xFF (erased).
  explicit Eeprom(std::uint8_t bank);

  // Addresses wrap: only the low 11 bits count.
  [[nodiscard]] std::uint8_t read(std::uint16_t address) const;
  void write(std::uint16_t address, std::uint8_t value);

 private:
  static std::size_t cell(std::uint16_t address) { return address % kEepromSize; }

  std::array<std::uint8_t, kEepromSize> bytes_;
};

// The I2C bus. The four caller bytes of a frame: headerByte = the device's address byte (the
// 7-bit address in bits 1-7; bit 0, the wire's read/write bit, is ignored); openingByte nonzero = start of a
// transfer, which sets the device's address pointer to prefixByte; openingByte 0 = continue at
// the pointer, prefixByte ignored; closingByte nonzero = stop (the pointer stays where it is).
// A read gives `count` bytes from the pointer, a write stores its bytes there; both advance
// the pointer, wrapping within the device's 256 bytes.
inline constexpr std::size_t kI2cMemorySize = 256;
// Address bytes of the devices present.
inline constexpr std::uint8_t kModuleIdMemoryAddress = 0xA0;
inline constexpr std::uint8_t kBoardIdMemoryAddress = 0xA2;
// What a read from an address with no device gives.
inline constexpr std::uint8_t kAbsentDeviceByte = 0xFF;

class I2cBus {
 public:
  I2cBus();  // with the two identification memories

  // The reply: the bytes read, from reply byte 0; one byte for a write and for a read of none:
  // 0x00 when a device answered, 0xFF when none did.
  [[nodiscard]] wire::ReplyBytes transfer(const I2cRequest& request);

 private:
  struct Memory {
    std::array<std::uint8_t, kI2cMemorySize> bytes{};
    std::uint8_t pointer = 0;  // wraps at 256 by its width
  };

  [[nodiscard]] Memory* deviceAt(std::uint8_t headerByte);

  std::map<std::uint8_t, Memory> devices_;  // by 7-bit address
};

}  // namespace bravik::board
