// The QSFP28: SFF-8636, a paged memory with upper pages 00h (identity), 01h, 02h and 03h
// (thresholds).
#include "model/module_standards.h"
#include "model/page_writer.h"

namespace bravik::board {
namespace {

constexpr std::size_t kFirstUpper = 128;

// Lower memory: status and flags 2-14, module monitors 22-33, lane monitors 34-81.
constexpr std::size_t kStatus = 2;
constexpr std::size_t kLossOfSignal = 3;
constexpr std::size_t kTxFault = 4;     // bits 3-0, a lane each
constexpr std::size_t kLossOfLock = 5;  // receive CDR in bits 3-0, transmit in bits 7-4
constexpr unsigned kTransmitLockShift = 4;
constexpr std::size_t kTemperatureFlags = 6;
constexpr std::size_t kSupplyFlags = 7;
constexpr std::size_t kRxPowerFlags = 9;   // 9-10, two lanes a byte
constexpr std::size_t kTxBiasFlags = 11;   // 11-12
constexpr std::size_t kTxPowerFlags = 13;  // 13-14
constexpr std::size_t kTemperature = 22;
constexpr std::size_t kSupply = 26;
constexpr std::size_t kRxPower = 34;  // a word per lane
constexpr std::size_t kTxBias = 42;
constexpr std::size_t kTxPower = 50;

constexpr std::uint8_t kInterruptNotAsserted = 0x02;  // IntL high
constexpr std::uint8_t kDataNotReady = 0x01;

// Module flags stand in bits 7-4; lane flags in bits 7-4 for the first lane of a byte and 3-0
// for the second.
constexpr FlagBits kHighNibble{0x80, 0x40, 0x20, 0x10};
constexpr FlagBits kLowNibble{0x08, 0x04, 0x02, 0x01};

constexpr std::uint8_t kPage01 = 0x01;
constexpr std::uint8_t kPage02 = 0x02;
constexpr std::uint8_t kPage03 = 0x03;

void writeIdentity(ManagementMemory& memory) {
  PageWriter lower(memory.lower(), 0);
  lower[0] = 0x11;  // QSFP28
  lower[1] = 0x07;  // SFF-8636 revision 2.8 to 2.10
  memory.markComputed(kStatus, 1);
  memory.markComputed(kLossOfSignal, kTxPowerFlags + 2 - kLossOfSignal);
  memory.markComputed(kTemperature, 12);
  memory.markComputed(kRxPower, 48);

  PageWriter id(memory.upper(0), kFirstUpper);
  id[128] = 0x11;
  id[129] = 0x0C;  // power class 1, CDR in transmit and receive
  id[130] = 0x0C;  // MPO 1x12
  id[131] = 0x80;  // compliance in byte 192
  id[139] = 0x05;  // 64B/66B
  id[140] = 0xFF;  // above 25.4 GBd: the rate is in byte 222
  id[143] = 35;    // 70 m of OM3, in units of 2 m
  id[147] = 0x00;  // 850 nm VCSEL
  id.text(148, "BRAVIK SIM", 16);
  id.bytes(165, {0x02, 0x42, 0x53});
  id.text(168, "BSIM-QSFP28-SR4", 16);
  id.text(184, "A1", 2);
  id.word(186, 850 * 20);  // in units of 0.05 nm
  id.word(188, 10 * 200);  // +-10 nm in units of 0.005 nm
  id[190] = 70;            // maximum case temperature, degC
  id.checksum(128, 190, 191);
  id[192] = 0x02;  // 100GBASE-SR4
  id[195] = 0xDA;  // pages 01h and 02h present; TX_DISABLE, TX_FAULT and TX LOS implemented
  id.text(196, "SIM-QSFP-000123", 16);
  id.text(212, "240115", 8);
  id[220] = 0x3C;  // temperature and supply monitored; average receive power; transmit power monitored
  id[222] = 103;   // 25.75 GBd in units of 250 MBd
  id.checksum(192, 222, 223);

  (void)memory.upper(kPage01);  // application select table: none
  (void)memory.upper(kPage02);  // user memory
  PageWriter thresholds(memory.upper(kPage03), kFirstUpper);
  thresholds.limits(128, Quantity::temperature);
  thresholds.limits(144, Quantity::supply);
  thresholds.limits(176, Quantity::rxPower);
  thresholds.limits(184, Quantity::txBias);
  thresholds.limits(192, Quantity::txPower);
}

// Two lanes' flags of one quantity in each of two bytes.
void laneFlags(PageWriter& lower, std::size_t address, Quantity quantity, const ModuleReadings& readings,
               double LaneReadings::*value) {
  for (std::size_t lane = 0; lane < kSff8636Lanes; lane += 2) {
    lower[address + lane / 2] =
        static_cast<std::uint8_t>(packFlags(flagsOf(quantity, readings.lanes[lane].*value), kHighNibble) |
                                  packFlags(flagsOf(quantity, readings.lanes[lane + 1].*value), kLowNibble));
  }
}

}  // namespace

ModuleMemories sff8636Memories() {
  ModuleMemories memories;
  writeIdentity(memories.memory.emplace(PageSelect::page));
  return memories;
}

void showSff8636Readings(ModuleMemories& memories, const ModuleReadings& readings) {
  PageWriter lower(memories.memory->lower(), 0);
  lower.word(kTemperature, wordOf(Quantity::temperature, readings.celsius));
  lower.word(kSupply, wordOf(Quantity::supply, readings.supplyVolts));
  const std::uint8_t lossOfSignal =
      writeLaneMonitors(lower, {.txBias = kTxBias, .txPower = kTxPower, .rxPower = kRxPower}, readings, kSff8636Lanes);
  const LimitFlags temperature = flagsOf(Quantity::temperature, readings.celsius);
  const LimitFlags supply = flagsOf(Quantity::supply, readings.supplyVolts);
  lower[kLossOfSignal] = lossOfSignal;
  lower[kTxFault] = laneBits(readings, kSff8636Lanes, &LaneReadings::txFault);
  const std::uint8_t lossOfLock = laneBits(readings, kSff8636Lanes, &LaneReadings::lossOfLock);
  lower[kLossOfLock] = static_cast<std::uint8_t>(lossOfLock | lossOfLock << kTransmitLockShift);
  lower[kTemperatureFlags] = packFlags(temperature, kHighNibble);
  lower[kSupplyFlags] = packFlags(supply, kHighNibble);
  laneFlags(lower, kRxPowerFlags, Quantity::rxPower, readings, &LaneReadings::rxPowerMilliwatts);
  laneFlags(lower, kTxBiasFlags, Quantity::txBias, readings, &LaneReadings::txBiasMilliamperes);
  laneFlags(lower, kTxPowerFlags, Quantity::txPower, readings, &LaneReadings::txPowerMilliwatts);
  bool flagged = lossOfSignal != 0 || lower[kTxFault] != 0 || lower[kLossOfLock] != 0;
  for (std::size_t address = kTemperatureFlags; address < kTxPowerFlags + 2; ++address)
    flagged = flagged || lower[address] != 0;
  lower[kStatus] =
      static_cast<std::uint8_t>((flagged ? 0 : kInterruptNotAsserted) | (readings.ready ? 0 : kDataNotReady));
}

}  // namespace bravik::board
