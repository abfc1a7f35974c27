// The nine supply and measurement readings: one register read each, converted to a double.
#include "Bravik.h"
#include "link/result_flag.h"
#include "registers/register_access.h"
#include "registers/register_map.h"

namespace {

using namespace bravik;

std::uint8_t readMeasurement(std::uint16_t connIndex, std::uint8_t bank, registers::Reading reading,
                             double* output) noexcept {
  if (output == nullptr) return link::kFailure;
  const link::SlotCall call(connIndex);
  const registers::RegisterRead read = registers::readRegister(call, bank, reading.reg);
  *output = static_cast<double>(read.word) * reading.scale;
  return link::resultFlag(read.succeeded);
}

}  // namespace

extern "C" {

BRAVIK_API uint8_t Get_VCC(uint16_t connIndex, uint8_t bank, double* voltage) {
  return readMeasurement(connIndex, bank, registers::kVcc, voltage);
}
BRAVIK_API uint8_t Get_VCC1(uint16_t connIndex, uint8_t bank, double* voltage) {
  return readMeasurement(connIndex, bank, registers::kVcc1, voltage);
}
BRAVIK_API uint8_t Get_VCCTX(uint16_t connIndex, uint8_t bank, double* voltage) {
  return readMeasurement(connIndex, bank, registers::kVccTx, voltage);
}
BRAVIK_API uint8_t Get_VCCRX(uint16_t connIndex, uint8_t bank, double* voltage) {
  return readMeasurement(connIndex, bank, registers::kVccRx, voltage);
}
BRAVIK_API uint8_t GetCurrent_sens(uint16_t connIndex, uint8_t bank, double* current) {
  return readMeasurement(connIndex, bank, registers::kCurrentSense, current);
}
BRAVIK_API uint8_t GetCurrent_sens_VCC1(uint16_t connIndex, uint8_t bank, double* current) {
  return readMeasurement(connIndex, bank, registers::kCurrentVcc1, current);
}
BRAVIK_API uint8_t GetCurrent_sens_VCCTX(uint16_t connIndex, uint8_t bank, double* current) {
  return readMeasurement(connIndex, bank, registers::kCurrentVccTx, current);
}
BRAVIK_API uint8_t GetCurrent_sens_VCCRX(uint16_t connIndex, uint8_t bank, double* current) {
  return readMeasurement(connIndex, bank, registers::kCurrentVccRx, current);
}
BRAVIK_API uint8_t Get_temperature(uint16_t connIndex, uint8_t bank, double* temperature) {
  return readMeasurement(connIndex, bank, registers::kTemperature, temperature);
}

}  // extern "C"
