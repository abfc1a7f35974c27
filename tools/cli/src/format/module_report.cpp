#include "format/module_report.h"

#include <array>
#include <cstdio>
#include <string_view>
#include <vector>

#include "format/text_table.h"

namespace bravik::cli {
namespace {

using Json = nlohmann::json;

constexpr std::size_t kFormatBufferSize = 64;
constexpr const char* kMissing = "-";

// A quantity of the diagnostics: its key in the JSON, its row label and the decimals that show the
// standards' resolution (1/256 degree, 100 microvolts, 2 microamperes, 0.1 microwatts).
struct Quantity {
  std::string_view key;
  std::string_view label;
  int decimals;
  bool perLane;
};

constexpr std::array<Quantity, 5> kQuantities = {{
    {"temperature_c", "Temperature (C)", 2, false},
    {"supply_v", "Supply (V)", 4, false},
    {"tx_bias_ma", "TX bias (mA)", 3, true},
    {"tx_power_mw", "TX power (mW)", 4, true},
    {"rx_power_mw", "RX power (mW)", 4, true},
}};

// The thresholds, in the order of their columns, with the mark of a set flag.
struct Limit {
  std::string_view key;
  std::string_view heading;
  std::string_view mark;
};

constexpr std::array<Limit, 4> kLimits = {{
    {"low_alarm", "Low alarm", "LA"},
    {"low_warning", "Low warn", "LW"},
    {"high_warning", "High warn", "HW"},
    {"high_alarm", "High alarm", "HA"},
}};

const Json& member(const Json& object, std::string_view key) {
  static const Json kNull;
  if (!object.is_object()) return kNull;
  const auto found = object.find(key);
  return found == object.end() ? kNull : *found;
}

std::string fixed(const Json& value, int decimals) {
  if (!value.is_number()) return kMissing;
  std::array<char, kFormatBufferSize> text{};
  std::snprintf(text.data(), text.size(), "%.*f", decimals, value.get<double>());
  return text.data();
}

std::string textOf(const Json& value) {
  if (value.is_string()) {
    const auto text = value.get<std::string>();
    return text.empty() ? kMissing : text;
  }
  if (value.is_number_integer()) return std::to_string(value.get<std::int64_t>());
  if (value.is_number()) return fixed(value, 1);
  return kMissing;
}

std::string hexOf(const Json& value) {
  if (!value.is_number_integer()) return kMissing;
  std::array<char, kFormatBufferSize> text{};
  std::snprintf(text.data(), text.size(), "0x%02llX", static_cast<unsigned long long>(value.get<std::int64_t>()));
  return text.data();
}

// The value with the marks of its set flags: "6.100 HW".
std::string markedValue(const Json& value, const Json& flags, int decimals) {
  std::string text = fixed(value, decimals);
  for (const Limit& limit : kLimits) {
    if (member(flags, limit.key) == true) text += " " + std::string(limit.mark);
  }
  return text;
}

std::string checksumsText(const Json& ok) {
  if (ok.is_boolean()) return ok.get<bool>() ? "ok" : "FAILED";
  return "not checked";
}

std::string identification(const Json& decoded) {
  const Json& vendor = member(decoded, "vendor");
  const Json& wavelength = member(decoded, "wavelength_nm");
  const Json& bitRate = member(decoded, "nominal_bit_rate_mbd");
  std::vector<TableRow> rows = {
      {"Type", textOf(member(decoded, "type"))},
      {"Identifier", hexOf(member(decoded, "identifier"))},
      {"Connector", hexOf(member(decoded, "connector"))},
      {"Vendor", textOf(member(vendor, "name"))},
      {"Vendor OUI", textOf(member(vendor, "oui"))},
      {"Part number", textOf(member(vendor, "part_number"))},
      {"Revision", textOf(member(vendor, "revision"))},
      {"Serial number", textOf(member(vendor, "serial_number"))},
      {"Date code", textOf(member(vendor, "date_code"))},
      {"Wavelength", wavelength.is_number() ? fixed(wavelength, 2) + " nm" : kMissing},
      {"Nominal bit rate", bitRate.is_number() ? textOf(bitRate) + " MBd" : kMissing},
      {"Checksums", checksumsText(member(decoded, "checksums_ok"))},
  };
  return formatTable(rows, {Align::left, Align::left});
}

std::string diagnosticsTable(const Json& decoded) {
  const Json& diagnostics = member(decoded, "diagnostics");
  const Json& thresholds = member(decoded, "thresholds");
  const Json& flags = member(decoded, "flags");
  const Json& lanes = member(diagnostics, "lanes");
  const Json& laneFlags = member(flags, "lanes");
  const std::size_t laneCount = lanes.is_array() ? lanes.size() : 0;

  TableRow heading = {"Diagnostics", "Module"};
  for (std::size_t lane = 1; lane <= laneCount; ++lane) heading.push_back("Lane " + std::to_string(lane));
  for (const Limit& limit : kLimits) heading.emplace_back(limit.heading);
  std::vector<TableRow> rows = {heading};

  for (const Quantity& quantity : kQuantities) {
    TableRow row = {std::string(quantity.label)};
    if (quantity.perLane) {
      row.emplace_back("");
      for (std::size_t lane = 0; lane < laneCount; ++lane) {
        const Json& flagsOfLane = laneFlags.is_array() && lane < laneFlags.size() ? laneFlags[lane] : Json();
        row.push_back(
            markedValue(member(lanes[lane], quantity.key), member(flagsOfLane, quantity.key), quantity.decimals));
      }
    } else {
      row.push_back(markedValue(member(diagnostics, quantity.key), member(flags, quantity.key), quantity.decimals));
      row.insert(row.end(), laneCount, "");
    }
    const Json& limits = member(thresholds, quantity.key);
    for (const Limit& limit : kLimits) row.push_back(fixed(member(limits, limit.key), quantity.decimals));
    rows.push_back(std::move(row));
  }
  std::vector<Align> alignment(rows.front().size(), Align::right);
  alignment.front() = Align::left;
  return formatTable(rows, alignment) + "Flags set: LA low alarm, LW low warning, HW high warning, HA high alarm\n";
}

}  // namespace

std::string moduleDecodeError(const Json& decoded) {
  const Json& error = member(decoded, "error");
  if (error.is_string()) return error.get<std::string>();
  return decoded.is_object() ? "" : "the module decoder gave no JSON object";
}

std::string moduleReport(const Json& decoded) {
  std::string report = identification(decoded) + "\n";
  if (member(decoded, "diagnostics").is_null()) return report + "Diagnostics: not implemented by the module\n";
  return report + diagnosticsTable(decoded);
}

}  // namespace bravik::cli
