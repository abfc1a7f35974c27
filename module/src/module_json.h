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

// A quantity's four levels: its thresholds (in the quantity's unit) or its flags.
template <typename Value>
struct Levels {
  Value highAlarm;
  Value lowAlarm;
  Value highWarning;
  Value lowWarning;
};
using Limits = Levels<double>;
using FlagSet = Levels<bool>;

template <typename Value>
Json levelsJson(const Levels<Value>& levels) {
  Json json = Json::object();
  json["high_alarm"] = levels.highAlarm;
  json["low_alarm"] = levels.lowAlarm;
  json["high_warning"] = levels.highWarning;
  json["low_warning"] = levels.lowWarning;
  return json;
}
inline Json limitsJson(const Limits& limits) { return levelsJson(limits); }
inline Json flagsJson(const FlagSet& flags) { return levelsJson(flags); }

// A nominal bit rate field in 100 MBd: 0 is unspecified (null), 0xFF sends the reader to the
// field in 250 MBd units, `extended`.
Json nominalBitRateJson(std::uint8_t nominal, std::uint8_t extended);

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
