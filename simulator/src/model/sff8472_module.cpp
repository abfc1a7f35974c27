// The SFP: SFF-8472 identification at A0h, diagnostics at A2h.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "model/module_standards.h"
#include "model/page_writer.h"

namespace bravik::board {
namespace {

constexpr std::size_t kMonitoringType = 92;  // A0h
constexpr std::uint8_t kDiagnosticsImplemented = 0x40;
constexpr std::uint8_t kInternallyCalibrated = 0x20;
constexpr std::uint8_t kExternallyCalibrated = 0x10;
constexpr std::uint8_t kAveragePower = 0x08;

// External calibration, in the counts of the readings: reading = slope * raw + offset (receive
// power: Rx_PWR(1) * raw, the other polynomial terms 0). Slopes that are not 1 and offsets that
// are not 0, so that a host that skips a constant reads a wrong value.
struct Calibration {
  std::uint16_t slope;  // unsigned 8.8 fixed point
  std::int16_t offset;
};
constexpr std::size_t kRxPowerFirstTerm = 68;  // Rx_PWR(1), a big-endian IEEE-754 float
constexpr float kRxPowerSlope = 1.25F;
constexpr double kFixedPointOne = 256.0;

struct CalibrationField {
  Quantity quantity;
  std::size_t address;  // slope, then offset
  Calibration calibration;
};
constexpr CalibrationField kCalibrations[] = {
    {Quantity::txBias, 76, {0x0200, 0}},         // 2.0
    {Quantity::txPower, 80, {0x0080, 0}},        // 0.5
    {Quantity::temperature, 84, {0x0100, 256}},  // 1.0, +1 degC
    {Quantity::supply, 88, {0x0100, -50}},       // 1.0, -5 mV
};

// A2h: where each live value, the status byte and the flags stand.
constexpr std::size_t kLiveValues = 96;  // 96-105: temperature, supply, bias, tx power, rx power
constexpr std::size_t kLiveValuesSize = 10;
constexpr std::size_t kStatus = 110;
constexpr std::size_t kAlarmFlags = 112;    // and 113
constexpr std::size_t kWarningFlags = 116;  // and 117

constexpr std::uint8_t kTxFault = 0x04;
constexpr std::uint8_t kRxLossOfSignal = 0x02;
constexpr std::uint8_t kDataNotReady = 0x01;

// Flag bits: byte 112/116 hold temperature, supply, bias and tx power; 113/117 rx power.
constexpr FlagBits kFirstPair{0x80, 0x40, 0x80, 0x40};
constexpr FlagBits kSecondPair{0x20, 0x10, 0x20, 0x10};
constexpr FlagBits kThirdPair{0x08, 0x04, 0x08, 0x04};
constexpr FlagBits kFourthPair{0x02, 0x01, 0x02, 0x01};

bool isExternallyCalibrated(ModuleMemories& memories) {
  return (memories.memory->lower()[kMonitoringType] & kExternallyCalibrated) != 0;
}

// The A2h field of a reading: the reading's counts, or the raw counts that calibrate to them.
std::uint16_t fieldOf(Quantity quantity, double value, bool external) {
  if (!external) return wordOf(quantity, value);
  const double counts = countsOf(quantity, value);
  double raw = counts / static_cast<double>(kRxPowerSlope);
  for (const CalibrationField& field : kCalibrations) {
    if (field.quantity == quantity)
      raw = (counts - field.calibration.offset) / (field.calibration.slope / kFixedPointOne);
  }
  const bool isSigned = quantity == Quantity::temperature;
  const double lowest = isSigned ? std::numeric_limits<std::int16_t>::min() : 0.0;
  const double highest =
      isSigned ? std::numeric_limits<std::int16_t>::max() : std::numeric_limits<std::uint16_t>::max();
  return static_cast<std::uint16_t>(static_cast<std::int32_t>(std::lround(std::clamp(raw, lowest, highest))));
}

std::uint8_t alarms(const LimitFlags& flags, const FlagBits& bits) {
  return packFlags({.highAlarm = flags.highAlarm, .lowAlarm = flags.lowAlarm}, bits);
}

std::uint8_t warnings(const LimitFlags& flags, const FlagBits& bits) {
  return packFlags({.highWarning = flags.highWarning, .lowWarning = flags.lowWarning}, bits);
}

void writeIdentification(ManagementMemory& memory, bool external) {
  PageWriter id(memory.lower(), 0);
  id.bytes(0, {0x03, 0x04, 0x07});  // SFP, serial ID defined by two-wire interface, LC connector
  id[3] = 0x10;                     // 10GBASE-SR
  id[11] = 0x06;                    // 64B/66B
  id[12] = 103;                     // 10.3 GBd in units of 100 MBd
  id[16] = 8;                       // 80 m of OM2, in units of 10 m
  id[17] = 3;                       // 30 m of OM1
  id[19] = 30;                      // 300 m of OM3
  id.text(20, "BRAVIK SIM", 16);
  id.bytes(37, {0x02, 0x42, 0x53});
  id.text(40, "BSIM-SFP-10G-SR", 16);
  id.text(56, "A1", 4);
  id.word(60, 850);  // nm
  id.checksum(0, 62, 63);
  id[65] = 0x1A;  // TX_DISABLE, TX_FAULT and LOS implemented
  id.text(68, "SIM-SFP-000123", 16);
  id.text(84, "240115", 8);  // YYMMDD and a blank lot code
  id[kMonitoringType] = static_cast<std::uint8_t>(
      kDiagnosticsImplemented | (external ? kExternallyCalibrated : kInternallyCalibrated) | kAveragePower);
  id[93] = 0xF0;  // alarm and warning flags, soft TX_DISABLE, TX_FAULT and RX_LOS monitoring
  id[94] = 0x08;  // SFF-8472 revision 12.3
  id.checksum(64, 94, 95);
}

void writeLimits(PageWriter& a2, std::size_t address, Quantity quantity, bool external) {
  const Limits& limits = limitsOf(quantity);
  for (const double limit : {limits.highAlarm, limits.lowAlarm, limits.highWarning, limits.lowWarning}) {
    a2.word(address, fieldOf(quantity, limit, external));
    address += 2;
  }
}

void writeThresholdsAndCalibration(ManagementMemory& diagnostics, bool external) {
  PageWriter a2(diagnostics.lower(), 0);
  writeLimits(a2, 0, Quantity::temperature, external);
  writeLimits(a2, 8, Quantity::supply, external);
  writeLimits(a2, 16, Quantity::txBias, external);
  writeLimits(a2, 24, Quantity::txPower, external);
  writeLimits(a2, 32, Quantity::rxPower, external);
  if (external) {
    const auto bits = std::bit_cast<std::uint32_t>(kRxPowerSlope);
    a2.word(kRxPowerFirstTerm, static_cast<std::uint16_t>(bits >> 16));
    a2.word(kRxPowerFirstTerm + 2, static_cast<std::uint16_t>(bits & 0xFFFF));
    for (const CalibrationField& field : kCalibrations) {
      a2.word(field.address, field.calibration.slope);
      a2.word(field.address + 2, static_cast<std::uint16_t>(field.calibration.offset));
    }
  } else {
    // The receive-power polynomial (56-75) stays all zero, every slope is 1.0 and every offset 0.
    constexpr std::uint16_t kUnitSlope = 0x0100;
    for (const CalibrationField& field : kCalibrations) a2.word(field.address, kUnitSlope);
  }
  a2.checksum(0, 94, 95);
  diagnostics.markComputed(kLiveValues, kLiveValuesSize);
  diagnostics.markComputed(kStatus, 1);
  diagnostics.markComputed(kAlarmFlags, 2);
  diagnostics.markComputed(kWarningFlags, 2);
}

}  // namespace

ModuleMemories sff8472Memories(Sff8472Calibration calibration) {
  const bool external = calibration == Sff8472Calibration::external;
  ModuleMemories memories;
  writeIdentification(memories.memory.emplace(PageSelect::none), external);
  writeThresholdsAndCalibration(memories.diagnostics.emplace(PageSelect::none), external);
  return memories;
}

void showSff8472Readings(ModuleMemories& memories, const ModuleReadings& readings) {
  const LaneReadings& lane = readings.lanes[0];
  const bool external = isExternallyCalibrated(memories);
  PageWriter a2(memories.diagnostics->lower(), 0);
  a2.word(96, fieldOf(Quantity::temperature, readings.celsius, external));
  a2.word(98, fieldOf(Quantity::supply, readings.supplyVolts, external));
  a2.word(100, fieldOf(Quantity::txBias, lane.txBiasMilliamperes, external));
  a2.word(102, fieldOf(Quantity::txPower, lane.txPowerMilliwatts, external));
  a2.word(104, fieldOf(Quantity::rxPower, lane.rxPowerMilliwatts, external));

  const LimitFlags temperature = flagsOf(Quantity::temperature, readings.celsius);
  const LimitFlags supply = flagsOf(Quantity::supply, readings.supplyVolts);
  const LimitFlags bias = flagsOf(Quantity::txBias, lane.txBiasMilliamperes);
  const LimitFlags txPower = flagsOf(Quantity::txPower, lane.txPowerMilliwatts);
  const LimitFlags rxPower = flagsOf(Quantity::rxPower, lane.rxPowerMilliwatts);
  a2[kStatus] = static_cast<std::uint8_t>((rxPower.lowAlarm ? kRxLossOfSignal : 0) | (lane.txFault ? kTxFault : 0) |
                                          (readings.ready ? 0 : kDataNotReady));
  a2[kAlarmFlags] = static_cast<std::uint8_t>(alarms(temperature, kFirstPair) | alarms(supply, kSecondPair) |
                                              alarms(bias, kThirdPair) | alarms(txPower, kFourthPair));
  a2[kAlarmFlags + 1] = alarms(rxPower, kFirstPair);
  a2[kWarningFlags] = static_cast<std::uint8_t>(warnings(temperature, kFirstPair) | warnings(supply, kSecondPair) |
                                                warnings(bias, kThirdPair) | warnings(txPower, kFourthPair));
  a2[kWarningFlags + 1] = warnings(rxPower, kFirstPair);
}

}  // namespace bravik::board
