// SFF-8472: identification at device 0xA0, diagnostics at 0xA2 (thresholds 0-39, calibration
// constants 56-91, monitors 96-105, status/control 110, flags 112-117).
#include <array>

#include "bravik_module/json_keys.h"
#include "decoders.h"
#include "fields.h"

namespace bravik::module {

namespace {

constexpr VendorFields kVendorFields{20, 37, 40, 56, 4, 68, 84};

// 0xA0 byte 8: SFP+ cable technology. A passive or active copper cable has no laser, and bytes
// 60-61 then carry its cable compliance, not a wavelength.
constexpr std::uint8_t kCopperCableBits = 0x0C;
constexpr unsigned kExternallyCalibratedBit = 4;
constexpr unsigned kAlarmFlagsImplementedBit = 7;  // 0xA0 byte 93
// 0xA0 byte 65, options: the signals the module implements.
constexpr std::size_t kOptions = 65;
constexpr unsigned kRxLosImplementedBit = 1;
constexpr unsigned kTxFaultImplementedBit = 3;
constexpr std::size_t kStatusControl = 110;  // 0xA2

// The monitors at 0xA2 96-105 and the first threshold (high alarm) of each at 0-39.
enum class Quantity { temperature, supply, bias, txPower, rxPower };
constexpr std::size_t kMonitorsAddress = 96;
constexpr std::size_t kThresholdsPerQuantity = 8;  // four 2-byte values: high/low alarm, high/low warning

std::size_t monitorAddress(Quantity quantity) { return kMonitorsAddress + 2 * static_cast<std::size_t>(quantity); }
std::size_t thresholdAddress(Quantity quantity) { return kThresholdsPerQuantity * static_cast<std::size_t>(quantity); }

// A raw value (an A/D reading, or a threshold in the same form) turned into its quantity's unit:
// directly for an internally calibrated module, through the slopes, offsets and the receive-power
// polynomial of 0xA2 56-91 for an externally calibrated one.
class Calibration {
 public:
  Calibration(const MemoryPage& diagnostics, bool external) : diagnostics_(diagnostics), external_(external) {}

  [[nodiscard]] double valueAt(Quantity quantity, std::size_t address) const {
    const double raw = quantity == Quantity::temperature ? static_cast<double>(diagnostics_.signedWord(address))
                                                         : static_cast<double>(diagnostics_.word(address));
    const double calibrated = external_ ? calibrate(quantity, raw) : raw;
    switch (quantity) {
      case Quantity::temperature: return celsiusOf(calibrated);
      case Quantity::supply: return voltsOf(calibrated);
      case Quantity::bias: return milliampsOf(calibrated);
      case Quantity::txPower:
      case Quantity::rxPower: return milliwattsOf(calibrated);
    }
    return raw;
  }

 private:
  static constexpr std::size_t kRxPowerCoefficients = 56;  // Rx_PWR(4) first, Rx_PWR(0) at 72
  static constexpr std::size_t kLinearConstants = 76;      // slope and offset of bias, tx power, temperature, supply

  [[nodiscard]] double calibrate(Quantity quantity, double raw) const {
    if (quantity == Quantity::rxPower) {
      double sum = 0.0;
      for (std::size_t power = 0; power < 5; ++power)
        sum = sum * raw + diagnostics_.single(kRxPowerCoefficients + 4 * power);
      return sum;
    }
    const std::size_t constants = kLinearConstants + 4 * linearIndex(quantity);
    // The slope is unsigned fixed point, 8 integer and 8 fraction bits; the offset a signed
    // value in the quantity's own unit.
    const double slope = diagnostics_.word(constants) / 256.0;
    const double offset = diagnostics_.signedWord(constants + 2);
    return slope * raw + offset;
  }

  static std::size_t linearIndex(Quantity quantity) {
    switch (quantity) {
      case Quantity::bias: return 0;
      case Quantity::txPower: return 1;
      case Quantity::temperature: return 2;
      case Quantity::supply: return 3;
      case Quantity::rxPower: break;
    }
    return 0;
  }

  const MemoryPage& diagnostics_;
  bool external_;
};

Limits limitsOf(const Calibration& calibration, Quantity quantity) {
  const std::size_t first = thresholdAddress(quantity);
  return {calibration.valueAt(quantity, first), calibration.valueAt(quantity, first + 2),
          calibration.valueAt(quantity, first + 4), calibration.valueAt(quantity, first + 6)};
}

// Alarm flags at 112-113 and warning flags at 116-117, high then low for each quantity from bit 7
// of the first byte down.
FlagSet flagsOf(const MemoryPage& diagnostics, Quantity quantity) {
  constexpr std::size_t kAlarms = 112;
  constexpr std::size_t kWarnings = 116;
  const auto highBit = static_cast<unsigned>(15 - 2 * static_cast<unsigned>(quantity));
  const auto isSet = [&](std::size_t address, unsigned bitNumber) {
    return ((diagnostics.word(address) >> bitNumber) & 1U) != 0;
  };
  return {isSet(kAlarms, highBit), isSet(kAlarms, highBit - 1), isSet(kWarnings, highBit),
          isSet(kWarnings, highBit - 1)};
}

std::optional<double> wavelength(const MemoryPage& identification) {
  if ((identification.byte(8) & kCopperCableBits) != 0) return std::nullopt;
  const std::uint16_t nanometres = identification.word(60);
  return nanometres == 0 ? std::nullopt : std::optional<double>(nanometres);
}

Sff8472Status statusOf(const MemoryPage& diagnostics) {
  const auto bit = [&](unsigned number) { return diagnostics.bit(kStatusControl, number); };
  return {bit(7), bit(6), bit(5), bit(4), bit(3), bit(2), bit(1), !bit(0)};
}

}  // namespace

Module decodeSff8472(const ImageView& image, const ModuleKind& kind) {
  const MemoryPage identification = image.lower();
  const auto diagnosticsPage = image.diagnostics();
  const bool hasDiagnostics = identification.bit(92, kSff8472DiagnosticsBit);
  const MemoryPage* diagnostics = hasDiagnostics && diagnosticsPage ? &*diagnosticsPage : nullptr;

  Module module;
  module.standard = kind.standard;
  module.identifier = identification.byte(0);
  module.description = kind.description;
  module.connector = identification.byte(2);
  module.vendor = vendorOf(identification, kVendorFields);
  module.wavelengthNm = wavelength(identification);
  module.nominalBitRateMbd = nominalBitRateOf(identification.byte(12), identification.byte(66));
  module.checksums = {{std::string(key::kBase), identification.checksumMatches(0, 62, 63)},
                      {std::string(key::kExtended), identification.checksumMatches(64, 94, 95)}};
  if (diagnostics != nullptr)
    module.checksums.push_back({std::string(key::kDiagnostics), diagnostics->checksumMatches(0, 94, 95)});
  module.laneCount = 1;
  if (diagnostics == nullptr) return module;

  // A module that claims both calibrations (or neither, against the standard) is taken at its
  // external constants only when it says it has them.
  const bool external = identification.bit(92, kExternallyCalibratedBit);
  module.calibration = external ? "external" : "internal";
  const Calibration calibration(*diagnostics, external);
  const auto monitor = [&](Quantity quantity) { return calibration.valueAt(quantity, monitorAddress(quantity)); };

  LaneMonitors lane;
  lane.txBiasMa = monitor(Quantity::bias);
  lane.txPowerMw = monitor(Quantity::txPower);
  lane.rxPowerMw = monitor(Quantity::rxPower);
  lane.txPowerDbm = dbmOf(lane.txPowerMw);
  lane.rxPowerDbm = dbmOf(lane.rxPowerMw);
  module.diagnostics = Diagnostics{monitor(Quantity::temperature), monitor(Quantity::supply), {lane}};

  Thresholds thresholds;
  thresholds.temperatureC = limitsOf(calibration, Quantity::temperature);
  thresholds.supplyV = limitsOf(calibration, Quantity::supply);
  thresholds.txBiasMa = limitsOf(calibration, Quantity::bias);
  thresholds.txPowerMw = limitsOf(calibration, Quantity::txPower);
  thresholds.rxPowerMw = limitsOf(calibration, Quantity::rxPower);
  thresholds.txPowerDbm = dbmLimitsOf(thresholds.txPowerMw);
  thresholds.rxPowerDbm = dbmLimitsOf(thresholds.rxPowerMw);
  module.thresholds = thresholds;

  const Sff8472Status status = statusOf(*diagnostics);
  module.status = status;
  LaneStatus signals;
  if (identification.bit(kOptions, kTxFaultImplementedBit)) signals.txFault = status.txFault;
  if (identification.bit(kOptions, kRxLosImplementedBit)) signals.rxLos = status.rxLos;
  module.laneStatus = {signals};

  if (identification.bit(93, kAlarmFlagsImplementedBit)) {
    LaneFlags laneFlags{flagsOf(*diagnostics, Quantity::bias), flagsOf(*diagnostics, Quantity::txPower),
                        flagsOf(*diagnostics, Quantity::rxPower)};
    module.flags =
        Flags{flagsOf(*diagnostics, Quantity::temperature), flagsOf(*diagnostics, Quantity::supply), {laneFlags}};
  }
  return module;
}

}  // namespace bravik::module
