// One bank: the registers of one module position, its EEPROM, its supply and its temperature.
#pragma once

#include <array>
#include <cstdint>

#include "eeprom.h"
#include "register_map.h"
#include "supply_rails.h"
#include "thermal_model.h"

namespace bravik::board {

class Bank {
 public:
  Bank(std::uint8_t number, TimePoint start);

  [[nodiscard]] std::uint16_t read(std::uint16_t reg, TimePoint now);
  // Returns the word as the register now gives it: writes leave readings as they are.
  std::uint16_t write(std::uint16_t reg, std::uint16_t word, TimePoint now);

 private:
  [[nodiscard]] std::uint16_t reading(std::uint16_t reg, TimePoint now);
  [[nodiscard]] SupplySettings supplySettings() const;
  [[nodiscard]] std::uint16_t& stored(std::uint16_t reg) { return words_[reg % kRegistersPerBank]; }

  std::array<std::uint16_t, kRegistersPerBank> words_{};
  Eeprom eeprom_;
  ThermalModel thermal_;
  TimePoint start_;
};

}  // namespace bravik::board
