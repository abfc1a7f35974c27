// Single EEPROM bytes, through the address register and the data register.
#include "Bravik.h"
#include "link/result_flag.h"
#include "registers/register_access.h"
#include "registers/register_map.h"

extern "C" {

using namespace bravik;

// The data access is made whatever the address write gave; success needs both, since a byte
// read or written at a stale address is no success.
BRAVIK_API uint8_t EEPROM_Read(uint16_t connIndex, uint8_t bank, uint16_t eepromAddress, uint8_t* eepromByte) {
  if (eepromByte == nullptr) return link::kFailure;
  const link::SlotCall call(connIndex);
  const bool addressWritten = registers::writeRegister(call, bank, registers::reg::kEepromAddress, eepromAddress);
  const registers::RegisterRead read = registers::readRegister(call, bank, registers::reg::kEepromData);
  *eepromByte = static_cast<std::uint8_t>(read.word & registers::kEepromByteMask);
  return link::resultFlag(addressWritten && read.succeeded);
}

BRAVIK_API uint8_t EEPROM_Write(uint16_t connIndex, uint8_t bank, uint16_t eepromAddress, uint8_t eepromByte) {
  const link::SlotCall call(connIndex);
  const bool addressWritten = registers::writeRegister(call, bank, registers::reg::kEepromAddress, eepromAddress);
  const bool byteWritten = registers::writeRegister(call, bank, registers::reg::kEepromData, eepromByte);
  return link::resultFlag(addressWritten && byteWritten);
}

}  // extern "C"
