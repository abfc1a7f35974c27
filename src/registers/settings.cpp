// Board settings, the interface revision and single EEPROM bytes (the EEPROM through its address
// and data registers). An operation of two accesses makes the second whatever the first gave and
// succeeds only when both did: a value half-written, or a byte read or written at a stale
// address, is no success. network_settings.cpp keeps to the same rule.
#include "Bravik.h"
#include "bravik_version.h"
#include "link/result_flag.h"
#include "registers/register_access.h"
#include "registers/register_map.h"

namespace {

using namespace bravik;

// The module supply setting from a float: truncated toward zero, then its low 16 bits.
// A NaN, or a value whose truncation lies outside the signed 32-bit range, counts as the most
// negative 32-bit integer, whose low 16 bits are 0. No plain cast ever sees such a value.
[[nodiscard]] constexpr std::uint16_t moduleSupplyWord(float moduleVcc) noexcept {
  constexpr float kLowestInRange = -2147483648.0F;                              // -2^31, exact in a float
  constexpr float kAboveRange = 2147483648.0F;                                  // 2^31
  const bool inRange = moduleVcc >= kLowestInRange && moduleVcc < kAboveRange;  // false for NaN
  const std::int32_t truncated = inRange ? static_cast<std::int32_t>(moduleVcc) : INT32_MIN;
  return static_cast<std::uint16_t>(static_cast<std::uint32_t>(truncated) & 0xFFFFU);
}

std::uint8_t writeSettingRegister(std::uint16_t connIndex, std::uint8_t bank, std::uint16_t reg,
                                  std::uint16_t word) noexcept {
  const link::SlotCall call(connIndex);
  return link::resultFlag(registers::writeRegister(call, bank, reg, word));
}

}  // namespace

extern "C" {

BRAVIK_API uint32_t GetAPIRev(void) { return kInterfaceRevision; }

BRAVIK_API uint8_t SetPort(uint16_t connIndex, uint8_t bank, uint16_t port) {
  return writeSettingRegister(connIndex, bank, registers::reg::kPortSetting, port);
}

BRAVIK_API uint8_t GetPort(uint16_t connIndex, uint8_t bank, uint16_t* port) {
  if (port == nullptr) return link::kFailure;
  const link::SlotCall call(connIndex);
  const registers::RegisterRead read = registers::readRegister(call, bank, registers::reg::kPortSetting);
  *port = read.word;
  return link::resultFlag(read.succeeded);
}

BRAVIK_API uint8_t SetPower(uint16_t connIndex, uint8_t bank, uint16_t power) {
  return writeSettingRegister(connIndex, bank, registers::reg::kModuleSupply, power);
}

BRAVIK_API uint8_t Set_Module_VCC(uint16_t connIndex, uint8_t bank, float moduleVcc) {
  return writeSettingRegister(connIndex, bank, registers::reg::kModuleSupply, moduleSupplyWord(moduleVcc));
}

BRAVIK_API uint8_t Set_VCC_noise_amplitude(uint16_t connIndex, uint8_t bank, uint16_t noiseAmplitude) {
  return writeSettingRegister(connIndex, bank, registers::reg::kVccNoiseAmplitude, noiseAmplitude);
}

BRAVIK_API uint8_t Set_VCC_noise_frequency(uint16_t connIndex, uint8_t bank, uint32_t noiseFrequency) {
  const link::SlotCall call(connIndex);
  const auto high = static_cast<std::uint16_t>(noiseFrequency >> registers::kFrequencyHighShift);
  const auto low = static_cast<std::uint16_t>(noiseFrequency & registers::kFrequencyLowMask);
  const bool highWritten = registers::writeRegister(call, bank, registers::reg::kVccNoiseFrequencyHigh, high);
  const bool lowWritten = registers::writeRegister(call, bank, registers::reg::kVccNoiseFrequencyLow, low);
  return link::resultFlag(highWritten && lowWritten);
}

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
