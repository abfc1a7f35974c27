#include "format/module_columns.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>
#include <string_view>

namespace bravik::cli {
namespace {

constexpr double kMissing = std::numeric_limits<double>::quiet_NaN();
constexpr std::size_t kNumberBufferSize = 64;
constexpr std::size_t kColumnWidth = 10;  // "L1 TX mW" and "-40.1234" with a gap

struct LaneQuantity {
  std::string_view key;    // in the CSV after "laneN_", as in the decoder's JSON
  std::string_view label;  // on the display
  std::string_view unit;
  int decimals;
  std::optional<double> module::LaneMonitors::*value;
};

constexpr std::array<LaneQuantity, 3> kLaneQuantities = {{
    {"tx_bias_ma", "TX bias", "mA", 3, &module::LaneMonitors::txBiasMa},
    {"tx_power_mw", "TX power", "mW", 4, &module::LaneMonitors::txPowerMw},
    {"rx_power_mw", "RX power", "mW", 4, &module::LaneMonitors::rxPowerMw},
}};
constexpr int kTemperatureDecimals = 2;
constexpr int kSupplyDecimals = 4;

double valueOr(const std::optional<double>& value) { return value.value_or(kMissing); }

std::string shortest(double value) {
  if (!std::isfinite(value)) return "";
  std::array<char, kNumberBufferSize> text{};
  const auto result = std::to_chars(text.data(), text.data() + text.size(), value);
  return {text.data(), result.ptr};
}

std::string fixed(double value, int decimals) {
  if (!std::isfinite(value)) return "-";
  std::array<char, kNumberBufferSize> text{};
  std::snprintf(text.data(), text.size(), "%.*f", decimals, value);
  return text.data();
}

std::string padLeft(std::string text) {
  if (text.size() < kColumnWidth) text.insert(0, kColumnWidth - text.size(), ' ');
  return text;
}

}  // namespace

ModuleSample moduleSampleOf(const module::Decoded& decoded) {
  ModuleSample sample{kMissing, kMissing, {}};
  const auto* decodedModule = std::get_if<module::Module>(&decoded);
  if (decodedModule == nullptr || !decodedModule->diagnostics) return sample;
  const module::Diagnostics& diagnostics = *decodedModule->diagnostics;
  sample.temperatureC = valueOr(diagnostics.temperatureC);
  sample.supplyV = valueOr(diagnostics.supplyV);
  for (const module::LaneMonitors& lane : diagnostics.lanes) {
    LaneValues values{};
    for (std::size_t index = 0; index < kLaneQuantities.size(); ++index) {
      values[index] = valueOr(lane.*kLaneQuantities[index].value);
    }
    sample.lanes.push_back(values);
  }
  return sample;
}

std::string moduleCsvHeader(std::size_t laneCount) {
  std::string header = ",module_temperature_c,module_supply_v";
  for (std::size_t lane = 1; lane <= laneCount; ++lane) {
    for (const LaneQuantity& quantity : kLaneQuantities) {
      header += ",lane" + std::to_string(lane) + "_" + std::string(quantity.key);
    }
  }
  return header;
}

std::string moduleCsvFields(const ModuleSample& sample) {
  std::string fields = "," + shortest(sample.temperatureC) + "," + shortest(sample.supplyV);
  for (const LaneValues& lane : sample.lanes) {
    for (const double value : lane) fields += "," + shortest(value);
  }
  return fields;
}

std::vector<TableRow> moduleRows(const ModuleSample& sample) {
  std::vector<TableRow> rows = {{"Module temperature", fixed(sample.temperatureC, kTemperatureDecimals), "C"},
                                {"Module supply", fixed(sample.supplyV, kSupplyDecimals), "V"}};
  for (std::size_t lane = 0; lane < sample.lanes.size(); ++lane) {
    for (std::size_t index = 0; index < kLaneQuantities.size(); ++index) {
      const LaneQuantity& quantity = kLaneQuantities[index];
      rows.push_back({"Lane " + std::to_string(lane + 1) + " " + std::string(quantity.label),
                      fixed(sample.lanes[lane][index], quantity.decimals), std::string(quantity.unit)});
    }
  }
  return rows;
}

std::string moduleSampleHeader(std::size_t laneCount) {
  std::string header = padLeft("Mod C") + padLeft("Mod V");
  for (std::size_t lane = 1; lane <= laneCount; ++lane) {
    const std::string prefix = "L" + std::to_string(lane) + " ";
    header += padLeft(prefix + "mA") + padLeft(prefix + "TX mW") + padLeft(prefix + "RX mW");
  }
  return header;
}

std::string moduleSampleColumns(const ModuleSample& sample) {
  std::string columns =
      padLeft(fixed(sample.temperatureC, kTemperatureDecimals)) + padLeft(fixed(sample.supplyV, kSupplyDecimals));
  for (const LaneValues& lane : sample.lanes) {
    for (std::size_t index = 0; index < kLaneQuantities.size(); ++index) {
      columns += padLeft(fixed(lane[index], kLaneQuantities[index].decimals));
    }
  }
  return columns;
}

}  // namespace bravik::cli
