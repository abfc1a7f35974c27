// The state of one board, shared by all its connections: 16 banks, each with the registers of one
// module position, its EEPROM, its supply and its temperature, and the I2C bus. Turns each
// request into its reply.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "model/analog.h"
#include "model/memories.h"
#include "model/module_readings.h"
#include "model/pluggable_module.h"
#include "model/registers.h"
#include "wire/request.h"
#include "wire/wire_format.h"

namespace bravik::board {

// One bank: the registers of one module position, its EEPROM, its supply and its temperature.
class Bank {
 public:
  Bank(std::uint8_t number, TimePoint start);

  [[nodiscard]] std::uint16_t read(std::uint16_t reg, TimePoint now);
  // Returns the word as the register now gives it: writes leave readings as they are.
  std::uint16_t write(std::uint16_t reg, std::uint16_t word, TimePoint now);

  // What this position gives the module plugged into it: its supply with the noise, its temperature.
  [[nodiscard]] ModuleConditions moduleConditions(TimePoint now);

 private:
  [[nodiscard]] std::uint16_t reading(std::uint16_t reg, TimePoint now);
  [[nodiscard]] SupplySettings supplySettings() const;
  [[nodiscard]] std::uint16_t& stored(std::uint16_t reg) { return words_[reg % kRegistersPerBank]; }

  std::array<std::uint16_t, kRegistersPerBank> words_{};
  Eeprom eeprom_;
  ThermalModel thermal_;
  TimePoint start_;
};

// The module on the I2C bus sits in the position of this bank: its supply powers it.
inline constexpr std::uint8_t kModuleBank = 0;

class BoardModel {
 public:
  BoardModel(TimePoint start, PluggableModule module);

  [[nodiscard]] wire::ReplyBytes handle(const Request& request, TimePoint now);

 private:
  [[nodiscard]] wire::ReplyBytes handleRegister(const RegisterRequest& request, TimePoint now);

  std::vector<Bank> banks_;
  I2cBus i2c_;
};

}  // namespace bravik::board
