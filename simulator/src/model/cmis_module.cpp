// The QSFP-DD: CMIS 5, a paged memory with a bank select: pages 00h (identity), 01h
// (advertising, wavelength), 02h (thresholds), and in bank 0 pages 10h (lane controls) and 11h
// (lane flags and monitors).
#include "model/module_standards.h"
#include "model/page_writer.h"

namespace bravik::board {
namespace {

constexpr std::size_t kFirstUpper = 128;

// Lower memory.
constexpr std::size_t kModuleState = 3;
constexpr std::size_t kModuleFlags = 9;  // temperature and supply
constexpr std::size_t kTemperature = 14;
constexpr std::size_t kSupply = 16;
constexpr std::uint8_t kModuleReady = 0x03 << 1;
constexpr std::uint8_t kInterruptDeasserted = 0x01;
constexpr FlagBits kTemperatureBits{0x01, 0x02, 0x04, 0x08};
constexpr FlagBits kSupplyBits{0x10, 0x20, 0x40, 0x80};

constexpr std::uint8_t kAdvertisingPage = 0x01;
constexpr std::uint8_t kThresholdsPage = 0x02;
constexpr std::uint8_t kLaneControlPage = 0x10;
constexpr std::uint8_t kLaneStatusPage = 0x11;

// Page 11h: one byte per flag, a bit per lane; a word per lane for each monitor.
constexpr std::size_t kTxFault = 135;
constexpr std::size_t kTxLossOfLock = 137;
constexpr std::size_t kRxLossOfSignal = 147;
constexpr std::size_t kRxLossOfLock = 148;
constexpr std::size_t kTxPowerFlags = 139;  // high alarm, low alarm, high warning, low warning
constexpr std::size_t kTxBiasFlags = 143;
constexpr std::size_t kRxPowerFlags = 149;
constexpr std::size_t kFirstLaneFlag = 134;
constexpr std::size_t kLaneFlagsSize = 20;
constexpr std::size_t kTxPower = 154;
constexpr std::size_t kTxBias = 170;
constexpr std::size_t kRxPower = 186;
constexpr std::size_t kLaneMonitorsSize = 48;

void writeLowerAndIdentity(ManagementMemory& memory) {
  PageWriter lower(memory.lower(), 0);
  lower[0] = 0x18;   // QSFP-DD
  lower[1] = 0x50;   // CMIS 5.0
  lower[85] = 0x01;  // multimode fibre media
  // One application: 400GAUI-8 host interface, 400GBASE-SR8 media, 8 host and 8 media lanes
  // from lane 1; then the end of the list.
  lower.bytes(86, {0x11, 0x10, 0x88, 0x01, 0xFF});
  memory.markComputed(kModuleState, 1);
  memory.markComputed(kModuleFlags, 1);
  memory.markComputed(kTemperature, 4);

  PageWriter id(memory.upper(0), kFirstUpper);
  id[128] = 0x18;
  id.text(129, "BRAVIK SIM", 16);
  id.bytes(145, {0x02, 0x42, 0x53});
  id.text(148, "BSIM-QSFPDD-SR8", 16);
  id.text(164, "A1", 2);
  id.text(166, "SIM-QDD-000123", 16);
  id.text(182, "240115", 8);
  id.text(190, "", 10);  // no CLEI code
  id[201] = 4;           // at most 1.0 W, in units of 0.25 W
  id[203] = 0x28;        // MPO 1x16
  id[212] = 0x00;        // 850 nm VCSEL
  id.checksum(128, 221, 222);
}

void writeAdvertising(ManagementMemory& memory) {
  PageWriter page(memory.upper(kAdvertisingPage), kFirstUpper);
  page.bytes(130, {0x01, 0x00});  // hardware revision 1.0
  page[134] = 50;                 // 100 m of OM4, in units of 2 m
  page[135] = 35;                 // 70 m of OM3
  page.word(138, 850 * 20);       // nominal wavelength in units of 0.05 nm
  page.word(140, 10 * 200);       // +-10 nm in units of 0.005 nm
  page[151] = 0x10;               // receive power as average power
  page[158] = 0x02;               // rx LOS flags
  page[159] = 0x03;               // temperature and supply monitors
  page[160] = 0x07;               // tx bias (in units of 2 uA), tx power and rx power monitors
  page.checksum(130, 254, 255);
}

void writeThresholds(ManagementMemory& memory) {
  PageWriter page(memory.upper(kThresholdsPage), kFirstUpper);
  page.limits(128, Quantity::temperature);
  page.limits(136, Quantity::supply);
  page.limits(176, Quantity::txPower);
  page.limits(184, Quantity::txBias);
  page.limits(192, Quantity::rxPower);
  page.checksum(128, 254, 255);
}

void writeLanePages(ManagementMemory& memory) {
  (void)memory.upper(kLaneControlPage);
  PageWriter status(memory.upper(kLaneStatusPage), kFirstUpper);
  constexpr std::uint8_t kTwoLanesActivated = 0x44;
  status.bytes(128, {kTwoLanesActivated, kTwoLanesActivated, kTwoLanesActivated, kTwoLanesActivated});
  memory.markComputed(kLaneStatusPage, kFirstLaneFlag, kLaneFlagsSize);
  memory.markComputed(kLaneStatusPage, kTxPower, kLaneMonitorsSize);
}

// The four flag bytes of one quantity: a bit per lane in each.
void laneFlags(PageWriter& page, std::size_t address, Quantity quantity, const ModuleReadings& readings,
               double LaneReadings::*value) {
  std::array<std::uint8_t, 4> bytes{};
  for (std::size_t lane = 0; lane < kCmisLanes; ++lane) {
    const auto bit = static_cast<std::uint8_t>(1U << lane);
    const LimitFlags flags = flagsOf(quantity, readings.lanes[lane].*value);
    bytes[0] |= flags.highAlarm ? bit : 0;
    bytes[1] |= flags.lowAlarm ? bit : 0;
    bytes[2] |= flags.highWarning ? bit : 0;
    bytes[3] |= flags.lowWarning ? bit : 0;
  }
  for (std::size_t index = 0; index < bytes.size(); ++index) page[address + index] = bytes[index];
}

}  // namespace

ModuleMemories cmisMemories() {
  ModuleMemories memories;
  ManagementMemory& memory = memories.memory.emplace(PageSelect::bankAndPage);
  writeLowerAndIdentity(memory);
  writeAdvertising(memory);
  writeThresholds(memory);
  writeLanePages(memory);
  return memories;
}

void showCmisReadings(ModuleMemories& memories, const ModuleReadings& readings) {
  ManagementMemory& memory = *memories.memory;
  PageWriter lower(memory.lower(), 0);
  lower.word(kTemperature, wordOf(Quantity::temperature, readings.celsius));
  lower.word(kSupply, wordOf(Quantity::supply, readings.supplyVolts));
  lower[kModuleFlags] =
      static_cast<std::uint8_t>(packFlags(flagsOf(Quantity::temperature, readings.celsius), kTemperatureBits) |
                                packFlags(flagsOf(Quantity::supply, readings.supplyVolts), kSupplyBits));

  PageWriter status(memory.upper(kLaneStatusPage), kFirstUpper);
  const std::uint8_t lossOfSignal =
      writeLaneMonitors(status, {.txBias = kTxBias, .txPower = kTxPower, .rxPower = kRxPower}, readings, kCmisLanes);
  status[kRxLossOfSignal] = lossOfSignal;
  status[kTxFault] = laneBits(readings, kCmisLanes, &LaneReadings::txFault);
  status[kTxLossOfLock] = laneBits(readings, kCmisLanes, &LaneReadings::lossOfLock);
  status[kRxLossOfLock] = status[kTxLossOfLock];
  laneFlags(status, kTxPowerFlags, Quantity::txPower, readings, &LaneReadings::txPowerMilliwatts);
  laneFlags(status, kTxBiasFlags, Quantity::txBias, readings, &LaneReadings::txBiasMilliamperes);
  laneFlags(status, kRxPowerFlags, Quantity::rxPower, readings, &LaneReadings::rxPowerMilliwatts);

  bool flagged = lower[kModuleFlags] != 0;
  for (std::size_t address = kFirstLaneFlag; address < kFirstLaneFlag + kLaneFlagsSize; ++address) {
    flagged = flagged || status[address] != 0;
  }
  lower[kModuleState] = static_cast<std::uint8_t>(kModuleReady | (flagged ? 0 : kInterruptDeasserted));
}

}  // namespace bravik::board
