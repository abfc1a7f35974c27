// CMIS: module monitors and flags in the lower page, identification in page 00h, wavelength and
// the supported monitors in 01h, thresholds in 02h, lane monitors and flags in 11h (bank 0, up
// to 8 lanes). A flat memory has no pages past 00h.
#include <array>

#include "decoders.h"

namespace bravik::module {

namespace {

constexpr VendorFields kVendorFields{129, 145, 148, 164, 2, 166, 182};
constexpr std::size_t kMaximumLanes = 8;

// Image offsets of the upper pages past 00h, in image order.
constexpr std::size_t kPage01Offset = 2 * kUpperPageSize;
constexpr std::size_t kPage02Offset = 3 * kUpperPageSize;
constexpr std::size_t kPage11Offset = 5 * kUpperPageSize;

// Page 00h byte 212, media interface technology: 0Ah and above are copper.
constexpr std::uint8_t kFirstCopperTechnology = 0x0A;
constexpr double kWavelengthUnit = 0.05;  // nm, page 01h bytes 138-139

// Lower page: the media lane count of the first application (bits 3-0 of byte 88).
constexpr std::size_t kFirstApplicationLaneCounts = 88;
constexpr std::size_t kTemperature = 14;
constexpr std::size_t kSupply = 16;
// Byte 9, latched: bits 0-3 temperature, 4-7 supply (high alarm, low alarm, high warning, low
// warning).
constexpr std::size_t kModuleFlags = 9;

// Page 01h, supported monitors: byte 159 bit 0 temperature, bit 1 supply; byte 160 bit 0 tx bias,
// bit 1 tx power, bit 2 rx power, bits 4-3 the tx bias multiplier (x1, x2, x4).
constexpr std::size_t kModuleMonitorsSupported = 159;
constexpr std::size_t kLaneMonitorsSupported = 160;

// Page 02h thresholds, high alarm, low alarm, high warning, low warning, 2 bytes each.
constexpr std::size_t kTemperatureThresholds = 128;
constexpr std::size_t kSupplyThresholds = 136;
constexpr std::size_t kTxPowerThresholds = 176;
constexpr std::size_t kTxBiasThresholds = 184;
constexpr std::size_t kRxPowerThresholds = 192;

// Page 11h: a flag byte per kind (bit n = lane n + 1), then the monitors, 2 bytes per lane.
constexpr std::size_t kTxPowerFlags = 139;
constexpr std::size_t kTxBiasFlags = 143;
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
  double biasMultiplier = 1.0;
};

SupportedMonitors supportedMonitors(const std::optional<MemoryPage>& page01) {
  if (!page01) return {};
  const std::uint8_t lanes = page01->byte(kLaneMonitorsSupported);
  constexpr std::array kMultipliers{1.0, 2.0, 4.0, 1.0};  // 11b is reserved
  return {page01->bit(kModuleMonitorsSupported, 0),
          page01->bit(kModuleMonitorsSupported, 1),
          (lanes & 0x01U) != 0,
          (lanes & 0x02U) != 0,
          (lanes & 0x04U) != 0,
          kMultipliers[(lanes >> 3U) & 0x03U]};
}

std::size_t laneCountOf(const MemoryPage& lower, const ModuleKind& kind) {
  const std::size_t mediaLanes = lower.byte(kFirstApplicationLaneCounts) & 0x0FU;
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

Limits limitsAt(const MemoryPage& page, std::size_t address, double (*convert)(double), double scale = 1.0) {
  const auto at = [&](std::size_t offset) { return convert(page.word(address + offset) * scale); };
  return {at(0), at(2), at(4), at(6)};
}

Limits temperatureLimits(const MemoryPage& page) {
  const auto at = [&](std::size_t offset) { return celsiusOf(page.signedWord(kTemperatureThresholds + offset)); };
  return {at(0), at(2), at(4), at(6)};
}

Json wavelength(const MemoryPage& page00, const std::optional<MemoryPage>& page01) {
  if (!page01 || page00.byte(212) >= kFirstCopperTechnology) return nullptr;
  const std::uint16_t units = page01->word(138);
  return units == 0 ? Json(nullptr) : Json(units * kWavelengthUnit);
}

Json when(bool present, Json value) { return present ? std::move(value) : Json(nullptr); }

}  // namespace

Json decodeCmis(std::span<const std::uint8_t> image, const ModuleKind& kind) {
  const MemoryPage lower = *pageOf(image, 0, kUpperPageSize, 0);
  const MemoryPage page00 = *pageOf(image, kUpperPageSize, kUpperPageSize, kUpperPageSize);
  const bool flat = lower.bit(2, kCmisFlatMemoryBit);
  const auto upperPage = [&](std::size_t offset) {
    return flat ? std::nullopt : pageOf(image, offset, kUpperPageSize, kUpperPageSize);
  };
  const auto page01 = upperPage(kPage01Offset);
  const auto page02 = upperPage(kPage02Offset);
  const auto page11 = upperPage(kPage11Offset);
  const SupportedMonitors supported = supportedMonitors(page01);
  const std::size_t laneCount = laneCountOf(lower, kind);

  Json module = moduleHead(kind, lower.byte(0));
  module["connector"] = page00.byte(203);
  module["vendor"] = vendorJson(page00, kVendorFields);
  module["wavelength_nm"] = wavelength(page00, page01);
  // CMIS gives no nominal bit rate: the module's applications name their interfaces instead.
  module["nominal_bit_rate_mbd"] = nullptr;
  std::array<ChecksumResult, 3> checks{ChecksumResult{"page_00h", page00.checksumMatches(128, 221, 222)},
                                       ChecksumResult{"page_01h", false}, ChecksumResult{"page_02h", false}};
  std::size_t checkCount = 1;
  if (page01) checks[checkCount++] = {"page_01h", page01->checksumMatches(130, 254, 255)};
  if (page02) checks[checkCount++] = {"page_02h", page02->checksumMatches(128, 254, 255)};
  addChecksums(module, std::span(checks).first(checkCount));
  module["lane_count"] = laneCount;
  module["flat_memory"] = flat;
  module["cmis_revision"] = std::to_string(lower.byte(1) >> 4U) + "." + std::to_string(lower.byte(1) & 0x0FU);

  // Without page 11h the module's lanes have no monitors to show: an empty list.
  Json lanes = Json::array();
  Json flagLanes = Json::array();
  if (page11) {
    for (std::size_t lane = 0; lane < laneCount; ++lane) {
      Json monitors = Json::object();
      monitors["tx_bias_ma"] =
          when(supported.txBias, milliampsOf(page11->word(kTxBias + 2 * lane) * supported.biasMultiplier));
      monitors["tx_power_mw"] = when(supported.txPower, milliwattsOf(page11->word(kTxPower + 2 * lane)));
      monitors["rx_power_mw"] = when(supported.rxPower, milliwattsOf(page11->word(kRxPower + 2 * lane)));
      lanes.push_back(monitors);
      const auto bitNumber = static_cast<unsigned>(lane);
      Json flags = Json::object();
      flags["tx_bias_ma"] = when(supported.txBias, flagsJson(flagsAt(*page11, kTxBiasFlags, bitNumber)));
      flags["tx_power_mw"] = when(supported.txPower, flagsJson(flagsAt(*page11, kTxPowerFlags, bitNumber)));
      flags["rx_power_mw"] = when(supported.rxPower, flagsJson(flagsAt(*page11, kRxPowerFlags, bitNumber)));
      flagLanes.push_back(flags);
    }
  }
  Json diagnostics = Json::object();
  diagnostics["temperature_c"] = when(supported.temperature, celsiusOf(lower.signedWord(kTemperature)));
  diagnostics["supply_v"] = when(supported.supply, voltsOf(lower.word(kSupply)));
  diagnostics["lanes"] = lanes;
  module["diagnostics"] = diagnostics;

  if (page02) {
    Json thresholds = Json::object();
    thresholds["temperature_c"] = when(supported.temperature, limitsJson(temperatureLimits(*page02)));
    thresholds["supply_v"] = when(supported.supply, limitsJson(limitsAt(*page02, kSupplyThresholds, voltsOf)));
    thresholds["tx_bias_ma"] =
        when(supported.txBias, limitsJson(limitsAt(*page02, kTxBiasThresholds, milliampsOf, supported.biasMultiplier)));
    thresholds["tx_power_mw"] =
        when(supported.txPower, limitsJson(limitsAt(*page02, kTxPowerThresholds, milliwattsOf)));
    thresholds["rx_power_mw"] =
        when(supported.rxPower, limitsJson(limitsAt(*page02, kRxPowerThresholds, milliwattsOf)));
    module["thresholds"] = thresholds;
  } else {
    module["thresholds"] = nullptr;
  }

  Json flags = Json::object();
  flags["temperature_c"] = when(supported.temperature, flagsJson(moduleFlags(lower, 0)));
  flags["supply_v"] = when(supported.supply, flagsJson(moduleFlags(lower, 4)));
  flags["lanes"] = flagLanes;
  module["flags"] = flags;
  return module;
}

}  // namespace bravik::module
