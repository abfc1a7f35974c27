// The memories on the board: the EEPROM of each bank, filled with identification text (fixed
// fields of space-padded ASCII) and reached through the address register and the data register,
// and the I2C bus with the module's management memories on it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <utility>

#include "model/pluggable_module.h"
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
// What a read from an address with no device gives.
inline constexpr std::uint8_t kAbsentDeviceByte = 0xFF;

class I2cBus {
 public:
  explicit I2cBus(PluggableModule module) : module_(std::move(module)) {}

  [[nodiscard]] PluggableModule& module() { return module_; }

  // The reply: the bytes read, from reply byte 0; one byte for a write and for a read of none:
  // 0x00 when a device answered, 0xFF when none did.
  [[nodiscard]] wire::ReplyBytes transfer(const I2cRequest& request);

 private:
  PluggableModule module_;
  std::map<std::uint8_t, std::uint8_t> pointers_;  // by device, each wrapping at 256 by its width
};

}  // namespace bravik::board
