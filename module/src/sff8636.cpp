// SFF-8636: monitors and flags in the lower page, identification in upper page 00h, thresholds in
// upper page 03h (absent from a flat memory).
#include <array>

#include "decoders.h"

namespace bravik::module {

namespace {

constexpr VendorFields kVendorFields{148, 165, 168, 184, 2, 196, 212};
constexpr std::size_t kLaneCount = 4;

// Page 00h byte 147 bits 7-4: transmitter technology; 1010b and above are copper cables, whose
// bytes 186-187 carry attenuation, not a wavelength.
constexpr unsigned kFirstCopperTechnology = 0x0A;
constexpr double kWavelengthUnit = 0.05;      // nm, bytes 186-187
constexpr unsigned kTxPowerSupportedBit = 2;  // page 00h byte 220

// Lower page monitors: temperature 22, supply 26, then per lane rx power, tx bias, tx power.
constexpr std::size_t kTemperature = 22;
constexpr std::size_t kSupply = 26;
constexpr std::size_t kRxPower = 34;
constexpr std::size_t kTxBias = 42;
constexpr std::size_t kTxPower = 50;

// Lower page flags: temperature byte 6 and supply byte 7 bits 7-4; per lane two lanes a byte,
// lane 1 in bits 7-4 (high alarm, low alarm, high warning, low warning).
constexpr std::size_t kTemperatureFlags = 6;
constexpr std::size_t kSupplyFlags = 7;
constexpr std::size_t kRxPowerFlags = 9;
constexpr std::size_t kTxBiasFlags = 11;
constexpr std::size_t kTxPowerFlags = 13;

// Page 03h thresholds: high alarm, low alarm, high warning, low warning, 2 bytes each.
constexpr std::size_t kTemperatureThresholds = 128;
constexpr std::size_t kSupplyThresholds = 144;
constexpr std::size_t kRxPowerThresholds = 176;
constexpr std::size_t kTxBiasThresholds = 184;
constexpr std::size_t kTxPowerThresholds = 192;

FlagSet nibbleFlags(std::uint8_t nibble) {
  return {(nibble & 0x8U) != 0, (nibble & 0x4U) != 0, (nibble & 0x2U) != 0, (nibble & 0x1U) != 0};
}

FlagSet laneFlags(const MemoryPage& lower, std::size_t address, std::size_t lane) {
  const std::uint8_t pair = lower.byte(address + lane / 2);
  return nibbleFlags(static_cast<std::uint8_t>(lane % 2 == 0 ? pair >> 4U : pair & 0x0FU));
}

template <typename Convert>
Limits limitsAt(const MemoryPage& page, std::size_t address, Convert convert) {
  return {convert(page, address), convert(page, address + 2), convert(page, address + 4), convert(page, address + 6)};
}

double temperatureAt(const MemoryPage& page, std::size_t address) { return celsiusOf(page.signedWord(address)); }
double supplyAt(const MemoryPage& page, std::size_t address) { return voltsOf(page.word(address)); }
double biasAt(const MemoryPage& page, std::size_t address) { return milliampsOf(page.word(address)); }
double powerAt(const MemoryPage& page, std::size_t address) { return milliwattsOf(page.word(address)); }

Json wavelength(const MemoryPage& page00) {
  if ((page00.byte(147) >> 4U) >= kFirstCopperTechnology) return nullptr;
  const std::uint16_t units = page00.word(186);
  return units == 0 ? Json(nullptr) : Json(units * kWavelengthUnit);
}

}  // namespace

Json decodeSff8636(std::span<const std::uint8_t> image, const ModuleKind& kind) {
  const MemoryPage lower = *pageOf(image, 0, kUpperPageSize, 0);
  const MemoryPage page00 = *pageOf(image, kUpperPageSize, kUpperPageSize, kUpperPageSize);
  const bool flat = lower.bit(2, kSff8636FlatMemoryBit);
  // Pages 01h and 02h lie between 00h and 03h in the image.
  const auto page03 = flat ? std::nullopt : pageOf(image, 4 * kUpperPageSize, kUpperPageSize, kUpperPageSize);
  const bool txPowerSupported = page00.bit(220, kTxPowerSupportedBit);

  Json module = moduleHead(kind, lower.byte(0));
  module["connector"] = page00.byte(130);
  module["vendor"] = vendorJson(page00, kVendorFields);
  module["wavelength_nm"] = wavelength(page00);
  module["nominal_bit_rate_mbd"] = nominalBitRateJson(page00.byte(140), page00.byte(222));
  const std::array checks{ChecksumResult{"base", page00.checksumMatches(128, 190, 191)},
                          ChecksumResult{"extended", page00.checksumMatches(192, 222, 223)}};
  addChecksums(module, checks);
  module["lane_count"] = kLaneCount;
  module["flat_memory"] = flat;

  Json lanes = Json::array();
  Json flagLanes = Json::array();
  for (std::size_t lane = 0; lane < kLaneCount; ++lane) {
    Json monitors = Json::object();
    monitors["tx_bias_ma"] = biasAt(lower, kTxBias + 2 * lane);
    monitors["tx_power_mw"] = txPowerSupported ? Json(powerAt(lower, kTxPower + 2 * lane)) : Json(nullptr);
    monitors["rx_power_mw"] = powerAt(lower, kRxPower + 2 * lane);
    lanes.push_back(monitors);
    Json flags = Json::object();
    flags["tx_bias_ma"] = flagsJson(laneFlags(lower, kTxBiasFlags, lane));
    flags["tx_power_mw"] = txPowerSupported ? flagsJson(laneFlags(lower, kTxPowerFlags, lane)) : Json(nullptr);
    flags["rx_power_mw"] = flagsJson(laneFlags(lower, kRxPowerFlags, lane));
    flagLanes.push_back(flags);
  }
  Json diagnostics = Json::object();
  diagnostics["temperature_c"] = temperatureAt(lower, kTemperature);
  diagnostics["supply_v"] = supplyAt(lower, kSupply);
  diagnostics["lanes"] = lanes;
  module["diagnostics"] = diagnostics;

  if (page03) {
    Json thresholds = Json::object();
    thresholds["temperature_c"] = limitsJson(limitsAt(*page03, kTemperatureThresholds, temperatureAt));
    thresholds["supply_v"] = limitsJson(limitsAt(*page03, kSupplyThresholds, supplyAt));
    thresholds["tx_bias_ma"] = limitsJson(limitsAt(*page03, kTxBiasThresholds, biasAt));
    thresholds["tx_power_mw"] =
        txPowerSupported ? limitsJson(limitsAt(*page03, kTxPowerThresholds, powerAt)) : Json(nullptr);
    thresholds["rx_power_mw"] = limitsJson(limitsAt(*page03, kRxPowerThresholds, powerAt));
    module["thresholds"] = thresholds;
  } else {
    module["thresholds"] = nullptr;
  }

  Json flags = Json::object();
  flags["temperature_c"] = flagsJson(nibbleFlags(static_cast<std::uint8_t>(lower.byte(kTemperatureFlags) >> 4U)));
  flags["supply_v"] = flagsJson(nibbleFlags(static_cast<std::uint8_t>(lower.byte(kSupplyFlags) >> 4U)));
  flags["lanes"] = flagLanes;
  module["flags"] = flags;
  return module;
}

}  // namespace bravik::module
