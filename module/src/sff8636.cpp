// SFF-8636: monitors, flags and controls in the lower page, identification in upper page 00h,
// thresholds in upper page 03h (absent from a flat memory).
#include <array>

#include "bravik_module/json_keys.h"
#include "decoders.h"
#include "fields.h"

namespace bravik::module {

namespace {

constexpr VendorFields kVendorFields{148, 165, 168, 184, 2, 196, 212};
constexpr std::size_t kLaneCount = 4;

// Page 00h byte 147: transmitter technology in bits 7-4 (1010b and above are copper cables,
// whose bytes 186-187 carry attenuation, not a wavelength), its properties in bits 3-0.
constexpr std::size_t kDeviceTechnology = 147;
constexpr double kWavelengthSteps = 20.0;     // bytes 186-187 in 0.05 nm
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

// Lower page signal flags, bit n of a nibble for lane n + 1: byte 3 Tx LOS (high nibble) and Rx
// LOS (low), byte 4 Tx fault (low), byte 5 Tx CDR LOL (high) and Rx CDR LOL (low).
constexpr std::size_t kLosFlags = 3;
constexpr std::size_t kTxFaultFlags = 4;
constexpr std::size_t kCdrLolFlags = 5;
// Page 00h options that say which of those the module implements (Rx LOS always).
constexpr std::size_t kCdrOptions = 194;     // bit 5 Tx CDR LOL, bit 4 Rx CDR LOL
constexpr std::size_t kSignalOptions = 195;  // bit 3 Tx fault, bit 1 Tx LOS

// Power: page 00h byte 129 (classes), lower byte 93 (the host's controls), 107 (class 8 maximum).
constexpr std::size_t kExtendedIdentifier = 129;
constexpr std::size_t kPowerControl = 93;
constexpr std::size_t kClass8MaximumPower = 107;  // 0.1 W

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

std::optional<double> wavelength(const MemoryPage& page00) {
  if (isCopperTechnology(static_cast<std::uint8_t>(page00.byte(kDeviceTechnology) >> 4U))) return std::nullopt;
  const std::uint16_t units = page00.word(186);
  return units == 0 ? std::nullopt : std::optional<double>(units / kWavelengthSteps);
}

// Classes 1-4 in bits 7-6, 5-7 in bits 1-0 (they win when set), 8 in bit 5 with its maximum in
// lower byte 107.
Power powerOf(const MemoryPage& lower, const MemoryPage& page00) {
  constexpr std::array kClassWatts{1.5, 2.0, 2.5, 3.5, 4.0, 4.5, 5.0};
  const std::uint8_t classes = page00.byte(kExtendedIdentifier);
  unsigned powerClass = ((classes >> 6U) & 0x03U) + 1;
  if ((classes & 0x03U) != 0) powerClass = (classes & 0x03U) + 4;
  double maximum = kClassWatts[powerClass - 1];
  if (page00.bit(kExtendedIdentifier, 5)) {
    powerClass = 8;
    maximum = lower.byte(kClass8MaximumPower) / 10.0;
  }
  return {powerClass, maximum, lower.bit(kPowerControl, 1), lower.bit(kPowerControl, 0)};
}

DeviceTechnology deviceTechnologyOf(const MemoryPage& page00) {
  const std::uint8_t technology = page00.byte(kDeviceTechnology);
  return {transmitterTechnologyOf(static_cast<std::uint8_t>(technology >> 4U)), (technology & 0x08U) != 0,
          (technology & 0x04U) != 0, (technology & 0x02U) != 0, (technology & 0x01U) != 0};
}

LaneStatus laneStatusOf(const MemoryPage& lower, const MemoryPage& page00, unsigned lane) {
  const auto when = [](bool implemented, bool value) {
    return implemented ? std::optional<bool>(value) : std::nullopt;
  };
  LaneStatus status;
  status.rxLos = lower.bit(kLosFlags, lane);
  status.txLos = when(page00.bit(kSignalOptions, 1), lower.bit(kLosFlags, lane + 4));
  status.txFault = when(page00.bit(kSignalOptions, 3), lower.bit(kTxFaultFlags, lane));
  status.txCdrLol = when(page00.bit(kCdrOptions, 5), lower.bit(kCdrLolFlags, lane + 4));
  status.rxCdrLol = when(page00.bit(kCdrOptions, 4), lower.bit(kCdrLolFlags, lane));
  return status;
}

}  // namespace

Module decodeSff8636(ImageView& image, const ModuleKind& kind) {
  const MemoryPage lower = image.lower();
  const MemoryPage page00 = *image.upperPage(0x00);
  const bool flat = lower.bit(2, kSff8636FlatMemoryBit);
  if (flat) image.setFlat();
  const auto page03 = image.upperPage(0x03);
  const bool txPowerSupported = page00.bit(220, kTxPowerSupportedBit);

  Module module;
  module.standard = kind.standard;
  module.identifier = lower.byte(0);
  module.description = kind.description;
  module.connector = page00.byte(130);
  module.vendor = vendorOf(page00, kVendorFields);
  module.wavelengthNm = wavelength(page00);
  module.nominalBitRateMbd = nominalBitRateOf(page00.byte(140), page00.byte(222));
  module.checksums = {{std::string(key::kBase), page00.checksumMatches(128, 190, 191)},
                      {std::string(key::kExtended), page00.checksumMatches(192, 222, 223)}};
  module.laneCount = kLaneCount;
  module.flatMemory = flat;

  Diagnostics diagnostics{temperatureAt(lower, kTemperature), supplyAt(lower, kSupply), {}};
  Flags flags{nibbleFlags(static_cast<std::uint8_t>(lower.byte(kTemperatureFlags) >> 4U)),
              nibbleFlags(static_cast<std::uint8_t>(lower.byte(kSupplyFlags) >> 4U)),
              {}};
  for (std::size_t lane = 0; lane < kLaneCount; ++lane) {
    LaneMonitors monitors;
    monitors.txBiasMa = biasAt(lower, kTxBias + 2 * lane);
    if (txPowerSupported) monitors.txPowerMw = powerAt(lower, kTxPower + 2 * lane);
    monitors.rxPowerMw = powerAt(lower, kRxPower + 2 * lane);
    monitors.txPowerDbm = dbmOf(monitors.txPowerMw);
    monitors.rxPowerDbm = dbmOf(monitors.rxPowerMw);
    diagnostics.lanes.push_back(monitors);
    LaneFlags laneFlagSet;
    laneFlagSet.txBiasMa = laneFlags(lower, kTxBiasFlags, lane);
    if (txPowerSupported) laneFlagSet.txPowerMw = laneFlags(lower, kTxPowerFlags, lane);
    laneFlagSet.rxPowerMw = laneFlags(lower, kRxPowerFlags, lane);
    flags.lanes.push_back(laneFlagSet);
    module.laneStatus.push_back(laneStatusOf(lower, page00, static_cast<unsigned>(lane)));
  }
  module.diagnostics = diagnostics;

  if (page03) {
    Thresholds thresholds;
    thresholds.temperatureC = limitsAt(*page03, kTemperatureThresholds, temperatureAt);
    thresholds.supplyV = limitsAt(*page03, kSupplyThresholds, supplyAt);
    thresholds.txBiasMa = limitsAt(*page03, kTxBiasThresholds, biasAt);
    if (txPowerSupported) thresholds.txPowerMw = limitsAt(*page03, kTxPowerThresholds, powerAt);
    thresholds.rxPowerMw = limitsAt(*page03, kRxPowerThresholds, powerAt);
    thresholds.txPowerDbm = dbmLimitsOf(thresholds.txPowerMw);
    thresholds.rxPowerDbm = dbmLimitsOf(thresholds.rxPowerMw);
    module.thresholds = thresholds;
  }
  module.flags = flags;
  module.power = powerOf(lower, page00);
  module.deviceTechnology = deviceTechnologyOf(page00);
  return module;
}

}  // namespace bravik::module
