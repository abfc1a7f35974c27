// The pieces of the decoder's JSON that every standard fills the same way: the units, the vendor
// block, thresholds, flags and checksums. Keys keep the documented order (ordered_json).
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "memory_page.h"
#include "module_kind.h"

namespace bravik::module {

using Json = nlohmann::ordered_json;

// The monitors' units, the same in all three standards: temperature in 1/256 degrees C (signed),
// supply in 100 uV, laser bias in 2 uA, optical power in 0.1 uW.
inline double celsiusOf(double raw) { return raw / 256.0; }
inline double voltsOf(double raw) { return raw / 10000.0; }
inline double milliampsOf(double raw) { return raw / 500.0; }
inline double milliwattsOf(double raw) { return raw / 10000.0; }

// Where each field of the vendor block lies; `ouiAddress` starts the three bytes of the OUI.
struct VendorFields {
  std::size_t nameAddress;
  std::size_t ouiAddress;
  std::size_t partNumberAddress;
  std::size_t revisionAddress;
  std::size_t revisionLength;
  std::size_t serialNumberAddress;
  std::size_t dateCodeAddress;
};
Json vendorJson(const MemoryPage& page, const VendorFields& fields);

// "00:17:6a"; null for 00:00:00, which the standards define as "unspecified".
Json ouiJson(const MemoryPage& page, std::size_t address);

// A quantity's four thresholds, already in their units.
struct Limits {
  double highAlarm;
  double lowAlarm;
  double highWarning;
  double lowWarning;
};
Json limitsJson(const Limits& limits);
Json limitsJson(const std::optional<Limits>& limits);

struct FlagSet {
  bool highAlarm;
  bool lowAlarm;
  bool highWarning;
  bool lowWarning;
};
Json flagsJson(const FlagSet& flags);
Json flagsJson(const std::optional<FlagSet>& flags);

Json numberOrNull(const std::optional<double>& value);

// The start every decode shares: type, identifier, description.
Json moduleHead(const ModuleKind& kind, std::uint8_t identifier);

// Fills "checksums_ok" and "checksums" from the named results; `checks` are name/result pairs.
struct ChecksumResult {
  std::string_view name;
  bool matches;
};
void addChecksums(Json& module, std::span<const ChecksumResult> checks);

Json errorJson(const std::string& error, const std::optional<std::uint8_t>& identifier);

}  // namespace bravik::module
