// CMIS: module state, monitors, flags, firmware and applications in the lower page,
// identification and power in page 00h, wavelength, advertisements and the inactive firmware in
// 01h, thresholds in 02h, lane states, monitors and flags in 11h (bank 0, up to 8 lanes). A flat
// memory has no pages past 00h.
#include <array>

#include "bravik_module/json_keys.h"
#include "decoders.h"
#include "fields.h"

namespace bravik::module {

namespace {

constexpr VendorFields kVendorFields{129, 145, 148, 164, 2, 166, 182};
constexpr std::size_t kMaximumLanes = 8;

constexpr std::size_t kMediaInterfaceTechnology = 212;  // page 00h
constexpr double kWavelengthSteps = 20.0;               // page 01h bytes 138-139 in 0.05 nm

// Lower page.
constexpr std::size_t kModuleState = 3;       // bits 3-1
constexpr std::size_t kModuleLevelFlags = 8;  // bit 0 state changed, 1 module firmware, 2 data path firmware
// Byte 9, latched: bits 0-3 temperature, 4-7 supply (high alarm, low alarm, high warning, low
// warning).
constexpr std::size_t kModuleFlags = 9;
constexpr std::size_t kTemperature = 14;
constexpr std::size_t kSupply = 16;
constexpr std::size_t kModuleControl = 26;   // bit 4 LowPwrRequestSW
constexpr std::size_t kActiveFirmware = 39;  // major, minor
constexpr std::size_t kMediaType = 85;
constexpr std::size_t kApplications = 86;  // 8 entries of 4 bytes
constexpr std::size_t kApplicationsInLowerPage = 8;
constexpr std::uint8_t kEndOfApplications = 0xFF;

// Page 00h: power class in byte 200 bits 7-5, the maximum power in byte 201 (0.25 W).
constexpr std::size_t kPowerClass = 200;
constexpr std::size_t kMaximumPower = 201;
constexpr double kPowerSteps = 4.0;

// Page 01h.
constexpr std::size_t kInactiveFirmware = 128;
constexpr std::size_t kTxFlagsSupported = 157;  // bit 0 fault, 1 LOS, 2 CDR LOL
constexpr std::size_t kRxFlagsSupported = 158;  // bit 0 LOS, 1 CDR LOL
// Byte 159 bit 0 temperature, bit 1 supply; byte 160 bit 0 tx bias, bit 1 tx power, bit 2 rx
// power, bits 4-3 the tx bias multiplier (x1, x2, x4).
constexpr std::size_t kModuleMonitorsSupported = 159;
constexpr std::size_t kLaneMonitorsSupported = 160;
constexpr std::size_t kMediaLaneAssignments = 176;

// Page 02h thresholds, high alarm, low alarm, high warning, low warning, 2 bytes each.
constexpr std::size_t kTemperatureThresholds = 128;
constexpr std::size_t kSupplyThresholds = 136;
constexpr std::size_t kTxPowerThresholds = 176;
constexpr std::size_t kTxBiasThresholds = 184;
constexpr std::size_t kRxPowerThresholds = 192;

// Page 11h: data path states (4 bits a lane, lane 1 in the low nibble of 128), then a flag byte
// per kind (bit n = lane n + 1), then the monitors, 2 bytes per lane.
constexpr std::size_t kDataPathStates = 128;
constexpr std::size_t kTxFaultFlags = 135;
constexpr std::size_t kTxLosFlags = 136;
constexpr std::size_t kTxCdrLolFlags = 137;
constexpr std::size_t kTxPowerFlags = 139;
constexpr std::size_t kTxBiasFlags = 143;
constexpr std::size_t kRxLosFlags = 147;
constexpr std::size_t kRxCdrLolFlags = 148;
constexpr std::size_t kRxPowerFlags = 149;
constexpr std::size_t kTxPower = 154;
constexpr std::size_t kTxBias = 170;
constexpr std::size_t kRxPower = 186;

// What page 01h says the module monitors; a flat memory does not say, and its module-level
// monitors are taken as present.
struct SupportedMonitors {
  bool temperature = true;
  bool supply = true;
  bool txBias = false;
  bool txPower = false;
  bool rxPower = false;
  unsigned biasMultiplier = 1;
};

SupportedMonitors supportedMonitors(const std::optional<MemoryPage>& page01) {
  if (!page01) return {};
  const std::uint8_t lanes = page01->byte(kLaneMonitorsSupported);
  constexpr std::array<unsigned, 4> kMultipliers{1, 2, 4, 1};  // 11b is reserved
  return {page01->bit(kModuleMonitorsSupported, 0),
          page01->bit(kModuleMonitorsSupported, 1),
          (lanes & 0x01U) != 0,
          (lanes & 0x02U) != 0,
          (lanes & 0x04U) != 0,
          kMultipliers[(lanes >> 3U) & 0x03U]};
}

std::size_t laneCountOf(const MemoryPage& lower, const ModuleKind& kind) {
  const std::size_t mediaLanes = lower.byte(kApplications + 2) & 0x0FU;
  return mediaLanes >= 1 && mediaLanes <= kMaximumLanes ? mediaLanes : kind.defaultLaneCount;
}

FlagSet flagsAt(const MemoryPage& page, std::size_t firstFlagByte, unsigned bitNumber) {
  return {page.bit(firstFlagByte, bitNumber), page.bit(firstFlagByte + 1, bitNumber),
          page.bit(firstFlagByte + 2, bitNumber), page.bit(firstFlagByte + 3, bitNumber)};
}

FlagSet moduleFlags(const MemoryPage& lower, unsigned firstBit) {
  return {lower.bit(kModuleFlags, firstBit), lower.bit(kModuleFlags, firstBit + 1),
          lower.bit(kModuleFlags, firstBit + 2), lower.bit(kModuleFlags, firstBit + 3)};
}

Limits limitsAt(const MemoryPage& page, std::size_t address, double (*convert)(double)) {
  const auto at = [&](std::size_t offset) { return convert(page.word(address + offset)); };
  return {at(0), at(2), at(4), at(6)};
}

Limits biasLimits(const MemoryPage& page, unsigned multiplier) {
  const auto at = [&](std::size_t offset) { return milliampsOf(page.word(kTxBiasThresholds + offset), multiplier); };
  return {at(0), at(2), at(4), at(6)};
}

Limits temperatureLimits(const MemoryPage& page) {
  const auto at = [&](std::size_t offset) { return celsiusOf(page.signedWord(kTemperatureThresholds + offset)); };
  return {at(0), at(2), at(4), at(6)};
}

std::optional<double> wavelength(const MemoryPage& page00, const std::optional<MemoryPage>& page01) {
  if (!page01 || isCopperTechnology(page00.byte(kMediaInterfaceTechnology))) return std::nullopt;
  const std::uint16_t units = page01->word(138);
  return units == 0 ? std::nullopt : std::optional<double>(units / kWavelengthSteps);
}

std::string moduleStateOf(std::uint8_t code) {
  constexpr std::array<std::string_view, 6> kStates{"reserved", "low_power",  "power_up",
                                                    "ready",    "power_down", "fault"};
  return std::string(code < kStates.size() ? kStates[code] : kStates[0]);
}

std::string dataPathStateOf(std::uint8_t code) {
  constexpr std::array<std::string_view, 8> kStates{"reserved",  "deactivated", "init",        "deinit",
                                                    "activated", "tx_turn_on",  "tx_turn_off", "initialized"};
  return std::string(code < kStates.size() ? kStates[code] : kStates[0]);
}

std::vector<Application> applicationsOf(const MemoryPage& lower, const std::optional<MemoryPage>& page01) {
  std::vector<Application> applications;
  for (std::size_t index = 0; index < kApplicationsInLowerPage; ++index) {
    const std::size_t at = kApplications + 4 * index;
    const std::uint8_t host = lower.byte(at);
    // FFh ends the list; 00h is an undefined entry, which no module lists before a real one.
    if (host == kEndOfApplications || host == 0x00) break;
    const unsigned lanes = lower.byte(at + 2);
    Application application{host, lower.byte(at + 1), lanes >> 4U, lanes & 0x0FU, lower.byte(at + 3), std::nullopt};
    if (page01) application.mediaLaneAssignment = page01->byte(kMediaLaneAssignments + index);
    applications.push_back(application);
  }
  return applications;
}

LaneStatus laneStatusOf(const MemoryPage& page11, const std::optional<MemoryPage>& page01, unsigned lane) {
  const auto advertised = [&](std::size_t address, unsigned bitNumber, std::size_t flagByte) {
    if (!page01 || !page01->bit(address, bitNumber)) return std::optional<bool>();
    return std::optional<bool>(page11.bit(flagByte, lane));
  };
  LaneStatus status;
  status.txFault = advertised(kTxFlagsSupported, 0, kTxFaultFlags);
  status.txLos = advertised(kTxFlagsSupported, 1, kTxLosFlags);
  status.txCdrLol = advertised(kTxFlagsSupported, 2, kTxCdrLolFlags);
  status.rxLos = advertised(kRxFlagsSupported, 0, kRxLosFlags);
  status.rxCdrLol = advertised(kRxFlagsSupported, 1, kRxCdrLolFlags);
  const std::uint8_t states = page11.byte(kDataPathStates + lane / 2);
  status.dataPathState = dataPathStateOf(static_cast<std::uint8_t>(lane % 2 == 0 ? states & 0x0FU : states >> 4U));
  return status;
}

template <typename Value>
std::optional<Value> when(bool present, Value value) {
  return present ? std::optional<Value>(std::move(value)) : std::nullopt;
}

}  // namespace

Module decodeCmis(ImageView& image, const ModuleKind& kind) {
  const MemoryPage lower = image.lower();
  const MemoryPage page00 = *image.upperPage(0x00);
  const bool flat = lower.bit(2, kCmisFlatMemoryBit);
  if (flat) image.setFlat();
  const auto page01 = image.upperPage(0x01);
  const auto page02 = image.upperPage(0x02);
  const auto page11 = image.upperPage(0x11);
  const SupportedMonitors supported = supportedMonitors(page01);
  const std::size_t laneCount = laneCountOf(lower, kind);

  Module module;
  module.standard = kind.standard;
  module.identifier = lower.byte(0);
  module.description = kind.description;
  module.connector = page00.byte(203);
  module.vendor = vendorOf(page00, kVendorFields);
  module.wavelengthNm = wavelength(page00, page01);
  // CMIS gives no nominal bit rate: the module's applications name their interfaces instead.
  module.checksums = {{std::string(key::kPage00h), page00.checksumMatches(128, 221, 222)}};
  if (page01) module.checksums.push_back({std::string(key::kPage01h), page01->checksumMatches(130, 254, 255)});
  if (page02) module.checksums.push_back({std::string(key::kPage02h), page02->checksumMatches(128, 254, 255)});
  module.laneCount = static_cast<unsigned>(laneCount);
  module.flatMemory = flat;
  module.cmisRevision = majorMinor(lower.byte(1) >> 4U, lower.byte(1) & 0x0FU);

  // Without page 11h the module's lanes have no monitors to show: empty lists.
  Diagnostics diagnostics{when(supported.temperature, celsiusOf(lower.signedWord(kTemperature))),
                          when(supported.supply, voltsOf(lower.word(kSupply))),
                          {}};
  Flags flags{when(supported.temperature, moduleFlags(lower, 0)), when(supported.supply, moduleFlags(lower, 4)), {}};
  if (page11) {
    for (std::size_t lane = 0; lane < laneCount; ++lane) {
      LaneMonitors monitors;
      monitors.txBiasMa =
          when(supported.txBias, milliampsOf(page11->word(kTxBias + 2 * lane), supported.biasMultiplier));
      monitors.txPowerMw = when(supported.txPower, milliwattsOf(page11->word(kTxPower + 2 * lane)));
      monitors.rxPowerMw = when(supported.rxPower, milliwattsOf(page11->word(kRxPower + 2 * lane)));
      monitors.txPowerDbm = dbmOf(monitors.txPowerMw);
      monitors.rxPowerDbm = dbmOf(monitors.rxPowerMw);
      diagnostics.lanes.push_back(monitors);
      const auto bitNumber = static_cast<unsigned>(lane);
      flags.lanes.push_back({when(supported.txBias, flagsAt(*page11, kTxBiasFlags, bitNumber)),
                             when(supported.txPower, flagsAt(*page11, kTxPowerFlags, bitNumber)),
                             when(supported.rxPower, flagsAt(*page11, kRxPowerFlags, bitNumber))});
      module.laneStatus.push_back(laneStatusOf(*page11, page01, bitNumber));
    }
  }
  module.diagnostics = diagnostics;

  if (page02) {
    Thresholds thresholds;
    thresholds.temperatureC = when(supported.temperature, temperatureLimits(*page02));
    thresholds.supplyV =
        when(supported.supply, limitsAt(*page02, kSupplyThresholds, [](double raw) { return voltsOf(raw); }));
    thresholds.txBiasMa = when(supported.txBias, biasLimits(*page02, supported.biasMultiplier));
    thresholds.txPowerMw =
        when(supported.txPower, limitsAt(*page02, kTxPowerThresholds, [](double raw) { return milliwattsOf(raw); }));
    thresholds.rxPowerMw =
        when(supported.rxPower, limitsAt(*page02, kRxPowerThresholds, [](double raw) { return milliwattsOf(raw); }));
    thresholds.txPowerDbm = dbmLimitsOf(thresholds.txPowerMw);
    thresholds.rxPowerDbm = dbmLimitsOf(thresholds.rxPowerMw);
    module.thresholds = thresholds;
  }
  module.flags = flags;

  module.mediaInterfaceTechnology = page00.byte(kMediaInterfaceTechnology);
  module.moduleState = moduleStateOf(static_cast<std::uint8_t>((lower.byte(kModuleState) >> 1U) & 0x07U));
  module.moduleFlags =
      ModuleFlags{lower.bit(kModuleLevelFlags, 0), lower.bit(kModuleLevelFlags, 1), lower.bit(kModuleLevelFlags, 2)};
  module.mediaType = lower.byte(kMediaType);
  module.applications = applicationsOf(lower, page01);
  Firmware firmware{majorMinor(lower.byte(kActiveFirmware), lower.byte(kActiveFirmware + 1)), std::nullopt};
  if (page01) firmware.inactive = majorMinor(page01->byte(kInactiveFirmware), page01->byte(kInactiveFirmware + 1));
  module.firmware = firmware;
  module.power = Power{((page00.byte(kPowerClass) >> 5U) & 0x07U) + 1U, page00.byte(kMaximumPower) / kPowerSteps,
                       lower.bit(kModuleControl, 4), std::nullopt};
  return module;
}

}  // namespace bravik::module
