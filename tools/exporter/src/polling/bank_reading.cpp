#include "polling/bank_reading.h"

#include <array>
#include <cstddef>

#include "Bravik.h"

namespace bravik::exporter {
namespace {

using ReadingFunction = std::uint8_t (*)(std::uint16_t, std::uint8_t, double*);

constexpr std::uint8_t kSuccess = 1;

// In the order of kVoltageRails and kCurrentRails.
constexpr std::array<ReadingFunction, kVoltageRails.size()> kVoltageReaders = {Get_VCC, Get_VCC1, Get_VCCTX, Get_VCCRX};
constexpr std::array<ReadingFunction, kCurrentRails.size()> kCurrentReaders = {
    GetCurrent_sens, GetCurrent_sens_VCC1, GetCurrent_sens_VCCTX, GetCurrent_sens_VCCRX};

template <std::size_t Count>
bool readAll(std::uint16_t slot, std::uint8_t bank, const std::array<ReadingFunction, Count>& readers,
             std::array<double, Count>& values) {
  for (std::size_t index = 0; index < Count; ++index) {
    if (readers[index](slot, bank, &values[index]) != kSuccess) return false;
  }
  return true;
}

}  // namespace

std::optional<BankReadings> readBank(std::uint16_t slot, std::uint8_t bank) {
  BankReadings readings;
  readings.bank = bank;
  if (!readAll(slot, bank, kVoltageReaders, readings.volts) ||
      !readAll(slot, bank, kCurrentReaders, readings.currents) ||
      Get_temperature(slot, bank, &readings.temperature) != kSuccess) {
    return std::nullopt;
  }
  return readings;
}

}  // namespace bravik::exporter
