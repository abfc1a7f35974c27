// The EEPROM of one bank, reached through the address register and the data register.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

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

}  // namespace bravik::board
