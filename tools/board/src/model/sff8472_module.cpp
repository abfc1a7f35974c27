// The SFP: SFF-8472 identification at A0h, diagnostics at A2h.
#include "model/module_standards.h"
#include "model/page_writer.h"

namespace bravik::board {
namespace {

constexpr std::uint8_t kDiagnosticsImplemented = 0x40;
constexpr std::uint8_t kInternallyCalibrated = 0x20;
constexpr std::uint8_t kAveragePower = 0x08;

// A2h: where each live value, the status byte and the flags stand.
constexpr std::size_t kLiveValues = 96;  // 96-105: temperature, supply, bias, tx power, rx power
constexpr std::size_t kLiveValuesSize = 10;
constexpr std::size_t kStatus = 110;
constexpr std::size_t kAlarmFlags = 112;    // and 113
constexpr std::size_t kWarningFlags = 116;  // and 117

constexpr std::uint8_t kRxLossOfSignal = 0x02;
constexpr std::uint8_t kDataNotReady = 0x01;

// Flag bits: byte 112/116 hold temperature, supply, bias and tx power; 113/117 rx power.
constexpr FlagBits kFirstPair{0x80, 0x40, 0x80, 0x40};
constexpr FlagBits kSecondPair{0x20, 0x10, 0x20, 0x10};
constexpr FlagBits kThirdPair{0x08, 0x04, 0x08, 0x04};
constexpr FlagBits kFourthPair{0x02, 0x01, 0x02, 0x01};

std::uint8_t alarms(const LimitFlags& flags, const FlagBits& bits) {
  return packFlags({.highAlarm = flags.highAlarm, .lowAlarm = flags.lowAlarm}, bits);
}

std::uint8_t warnings(const LimitFlags& flags, const FlagBits& bits) {
  return packFlags({.highWarning = flags.highWarning, .lowWarning = flags.lowWarning}, bits);
}

void writeIdentification(ManagementMemory& memory) {
  PageWriter id(memory.lower(), 0);
  id.bytes(0, {0x03, 0x04, 0x07});  // SFP, serial ID defined by two-wire interface, LC connector
  id[3] = 0x10;                     // 10GBASE-SR
  id[11] = 0x06;                    // 64B/66B
  id[12] = 103;                     // 10.3 GBd in units of 100 MBd
  id[16] = 8;                       // 80 m of OM2, in units of 10 m
  id[17] = 3;                       // 30 m of OM1
  id[19] = 30;                      // 300 m of OM3
  id.text(20, 16, "BRAVIK SIM");
  id.bytes(37, {0x02, 0x42, 0x53});
  id.text(40, 16, "BSIM-SFP-10G-SR");
  id.text(56, 4, "A1");
  id.word(60, 850);  // nm
  id.checksum(63, 0, 62);
  id[65] = 0x1A;  // TX_DISABLE, TX_FAULT and LOS implemented
  id.text(68, 16, "SIM-SFP-000123");
  id.text(84, 8, "240115");  // YYMMDD and a blank lot code
  id[92] = kDiagnosticsImplemented | kInternallyCalibrated | kAveragePower;
  id[93] = 0xF0;  // alarm and warning flags, soft TX_DISABLE, TX_FAULT and RX_LOS monitoring
  id[94] = 0x08;  // SFF-8472 revision 12.3
  id.checksum(95, 64, 94);
}

void writeThresholdsAndCalibration(ManagementMemory& diagnostics) {
  PageWriter a2(diagnostics.lower(), 0);
  a2.limits(0, Quantity::temperature);
  a2.limits(8, Quantity::supply);
  a2.limits(16, Quantity::txBias);
  a2.limits(24, Quantity::txPower);
  a2.limits(32, Quantity::rxPower);
  // Internal calibration: the receive-power polynomial (56-75) stays all zero, every slope is
  // 1.0 in 8.8 fixed point and every offset 0.
  constexpr std::uint16_t kUnitSlope = 0x0100;
  for (const std::size_t slope : {76, 80, 84, 88}) a2.word(slope, kUnitSlope);
  a2.checksum(95, 0, 94);
  diagnostics.markComputed(kLiveValues, kLiveValuesSize);
  diagnostics.markComputed(kStatus, 1);
  diagnostics.markComputed(kAlarmFlags, 2);
  diagnostics.markComputed(kWarningFlags, 2);
}

}  // namespace

ModuleMemories sff8472Memories() {
  ModuleMemories memories;
  writeIdentification(memories.memory.emplace(PageSelect::none));
  writeThresholdsAndCalibration(memories.diagnostics.emplace(PageSelect::none));
  return memories;
}

void showSff8472Readings(ModuleMemories& memories, const ModuleReadings& readings) {
  const LaneReadings& lane = readings.lanes[0];
  PageWriter a2(memories.diagnostics->lower(), 0);
  a2.word(96, wordOf(Quantity::temperature, readings.celsius));
  a2.word(98, wordOf(Quantity::supply, readings.supplyVolts));
  a2.word(100, wordOf(Quantity::txBias, lane.txBiasMilliamperes));
  a2.word(102, wordOf(Quantity::txPower, lane.txPowerMilliwatts));
  a2.word(104, wordOf(Quantity::rxPower, lane.rxPowerMilliwatts));

  const LimitFlags temperature = flagsOf(Quantity::temperature, readings.celsius);
  const LimitFlags supply = flagsOf(Quantity::supply, readings.supplyVolts);
  const LimitFlags bias = flagsOf(Quantity::txBias, lane.txBiasMilliamperes);
  const LimitFlags txPower = flagsOf(Quantity::txPower, lane.txPowerMilliwatts);
  const LimitFlags rxPower = flagsOf(Quantity::rxPower, lane.rxPowerMilliwatts);
  a2[kStatus] =
      static_cast<std::uint8_t>((rxPower.lowAlarm ? kRxLossOfSignal : 0) | (readings.ready ? 0 : kDataNotReady));
  a2[kAlarmFlags] = static_cast<std::uint8_t>(alarms(temperature, kFirstPair) | alarms(supply, kSecondPair) |
                                              alarms(bias, kThirdPair) | alarms(txPower, kFourthPair));
  a2[kAlarmFlags + 1] = alarms(rxPower, kFirstPair);
  a2[kWarningFlags] = static_cast<std::uint8_t>(warnings(temperature, kFirstPair) | warnings(supply, kSecondPair) |
                                                warnings(bias, kThirdPair) | warnings(txPower, kFourthPair));
  a2[kWarningFlags + 1] = warnings(rxPower, kFirstPair);
}

}  // namespace bravik::board
