#include "eeprom.h"

#include <string>

#include "identification.h"

namespace bravik::board {
namespace {

constexpr std::uint8_t kErased = 0xFF;

// A serial number that tells the banks apart: SIM-EE-0001-07 for bank 7.
std::string serialOfBank(std::uint8_t bank) {
  constexpr std::uint8_t kFirstTwoDigitBank = 10;
  return std::string("SIM-EE-0001-") + (bank < kFirstTwoDigitBank ? "0" : "") + std::to_string(bank);
}

}  // namespace

Eeprom::Eeprom(std::uint8_t bank) {
  bytes_.fill(kErased);
  const std::string serial = serialOfBank(bank);
  writeIdentification(bytes_, {.vendor = "BRAVIK SIM",
                               .part = "BSIM-MODULE-16",
                               .revision = "1.0",
                               .serial = serial,
                               .dateCode = "20240115"});
}

std::uint8_t Eeprom::read(std::uint16_t address) const { return bytes_[cell(address)]; }

void Eeprom::write(std::uint16_t address, std::uint8_t value) { bytes_[cell(address)] = value; }

}  // namespace bravik::board
