#include "bank.h"

namespace bravik::board {
namespace {

constexpr std::uint16_t kEepromByteMask = 0x00FF;
constexpr unsigned kFrequencyHighShift = 16;

}  // namespace

Bank::Bank(std::uint8_t number, TimePoint start) : eeprom_(number), thermal_(start), start_(start) {}

SupplySettings Bank::supplySettings() const {
  return {.supplyMillivolts = words_[reg::kModuleSupply],
          .noiseAmplitudeMillivolts = words_[reg::kNoiseAmplitude],
          .noiseFrequencyHz = static_cast<std::uint32_t>(words_[reg::kNoiseFrequencyHigh]) << kFrequencyHighShift |
                              words_[reg::kNoiseFrequencyLow]};
}

std::uint16_t Bank::reading(std::uint16_t reg, TimePoint now) {
  if (reg == reg::kTemperature) return temperatureWord(thermal_.celsiusAt(now));
  const RailReadings rails = railReadings(supplySettings(), now - start_);
  switch (reg) {
    case reg::kVoltageVcc:
      return rails.vcc;
    case reg::kVoltageVccTx:
      return rails.vccTx;
    case reg::kVoltageVccRx:
      return rails.vccRx;
    case reg::kVoltageVcc1:
      return rails.vcc1;
    case reg::kCurrentSense:
      return rails.currentSense;
    case reg::kCurrentVccTx:
      return rails.currentVccTx;
    case reg::kCurrentVccRx:
      return rails.currentVccRx;
    case reg::kCurrentVcc1:
    default:  // only readings come here
      return rails.currentVcc1;
  }
}

std::uint16_t Bank::read(std::uint16_t reg, TimePoint now) {
  if (reg == reg::kEepromData) return eeprom_.read(stored(reg::kEepromAddress));
  if (isReading(reg)) return reading(reg, now);
  return stored(reg);
}

std::uint16_t Bank::write(std::uint16_t reg, std::uint16_t word, TimePoint now) {
  if (reg == reg::kEepromData) {
    eeprom_.write(stored(reg::kEepromAddress), static_cast<std::uint8_t>(word & kEepromByteMask));
  } else if (!isReading(reg)) {
    stored(reg) = word;
    if (reg == reg::kModuleSupply) thermal_.setLoad(now, loadWatts(word));
  }
  return read(reg, now);
}

}  // namespace bravik::board
