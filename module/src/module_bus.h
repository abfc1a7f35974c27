// The module's memories as the board's I2C bus reaches them, through the board library's
// exports: reads and writes at an offset of a device, and the module's supply as the board
// measures it. A failed exchange is thrown as a BusFailure with its one-line text.
//
// The board's I2C convention: the device's address byte travels as headerByte, the memory offset
// as prefixByte, with openingByte 1 (set the offset) and closingByte 1 (stop after the transfer).
#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>

namespace bravik::module {

class BusFailure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// "0xA0"
[[nodiscard]] std::string byteText(std::uint8_t value);
// "11h", as the standards name pages
[[nodiscard]] std::string pageText(std::uint8_t page);

class ModuleBus {
 public:
  explicit ModuleBus(std::uint16_t slot) : slot_(slot) {}

  // `into.size()` bytes (1 to 255) from `offset` of `device`, in one transfer.
  void read(std::uint8_t device, std::uint8_t offset, std::span<std::uint8_t> into) const;
  // `bytes` (1 to 255) to `offset` of `device`, in one transfer.
  void write(std::uint8_t device, std::uint8_t offset, std::span<const std::uint8_t> bytes) const;
  // VCC of `bank` (its register 39) in volts: the supply the board gives the module.
  [[nodiscard]] double supplyVolts(std::uint8_t bank) const;

 private:
  std::uint16_t slot_;
};

}  // namespace bravik::module
