#include "module/module_json.h"

#include <array>
#include <optional>

#include <nlohmann/json.hpp>

namespace bravik::exporter {
namespace {

using nlohmann::json;

constexpr double kMilliPerUnit = 1000.0;

// The limits of a flag or threshold object, as the decoder names them.
constexpr std::array<std::string_view, 4> kLimits = {"high_alarm", "low_alarm", "high_warning", "low_warning"};

struct LaneQuantity {
  std::string_view decoderKey;  // in milli-units
  std::string_view label;
  std::optional<double> LaneReadings::*field;
};

constexpr std::array<LaneQuantity, 3> kLaneQuantities = {{
    {"tx_bias_ma", "tx_bias", &LaneReadings::txBiasAmperes},
    {"tx_power_mw", "tx_power", &LaneReadings::txPowerWatts},
    {"rx_power_mw", "rx_power", &LaneReadings::rxPowerWatts},
}};

// Module-wide quantities of "flags": decoder key, label.
constexpr std::array<std::pair<std::string_view, std::string_view>, 2> kModuleQuantities = {{
    {"temperature_c", "temperature"},
    {"supply_v", "supply"},
}};

std::optional<double> numberAt(const json& object, std::string_view key) {
  if (!object.is_object()) return std::nullopt;
  const auto found = object.find(key);
  if (found == object.end() || !found->is_number()) return std::nullopt;
  return found->get<double>();
}

std::string textAt(const json& object, std::string_view key) {
  if (!object.is_object()) return {};
  const auto found = object.find(key);
  return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

const json& memberOr(const json& object, std::string_view key, const json& fallback) {
  if (!object.is_object()) return fallback;
  const auto found = object.find(key);
  return found == object.end() ? fallback : *found;
}

void addFlags(std::vector<ModuleFlag>& flags, const json& limits, std::string_view quantity, unsigned lane) {
  if (!limits.is_object()) return;
  for (const std::string_view limit : kLimits) {
    const auto found = limits.find(limit);
    if (found == limits.end() || !found->is_boolean()) continue;
    flags.push_back({std::string(quantity), std::string(limit), lane, found->get<bool>()});
  }
}

}  // namespace

DecodedModule readingsFromDecoderJson(std::string_view text) {
  const json document = json::parse(text, nullptr, false);
  if (document.is_discarded() || !document.is_object()) return std::string("the decoder gave no JSON object");
  if (const auto error = document.find("error"); error != document.end()) {
    return error->is_string() ? error->get<std::string>() : std::string("the decoder reported an error");
  }
  const json none;
  ModuleReadings readings;
  readings.identity.type = textAt(document, "type");
  const json& vendor = memberOr(document, "vendor", none);
  readings.identity.vendor = textAt(vendor, "name");
  readings.identity.partNumber = textAt(vendor, "part_number");
  readings.identity.serialNumber = textAt(vendor, "serial_number");
  readings.identity.revision = textAt(vendor, "revision");

  const json& diagnostics = memberOr(document, "diagnostics", none);
  readings.temperatureCelsius = numberAt(diagnostics, "temperature_c");
  readings.supplyVolts = numberAt(diagnostics, "supply_v");
  if (const json& lanes = memberOr(diagnostics, "lanes", none); lanes.is_array()) {
    for (const json& lane : lanes) {
      LaneReadings& values = readings.lanes.emplace_back();
      for (const LaneQuantity& quantity : kLaneQuantities) {
        if (const auto milli = numberAt(lane, quantity.decoderKey)) values.*quantity.field = *milli / kMilliPerUnit;
      }
    }
  }

  const json& flags = memberOr(document, "flags", none);
  for (const auto& [key, label] : kModuleQuantities) addFlags(readings.flags, memberOr(flags, key, none), label, 0);
  if (const json& lanes = memberOr(flags, "lanes", none); lanes.is_array()) {
    unsigned laneNumber = 1;
    for (const json& lane : lanes) {
      for (const LaneQuantity& quantity : kLaneQuantities) {
        addFlags(readings.flags, memberOr(lane, quantity.decoderKey, none), quantity.label, laneNumber);
      }
      ++laneNumber;
    }
  }
  return readings;
}

}  // namespace bravik::exporter
