#include "format/monitor_view.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string_view>

#include "format/text_table.h"

namespace bravik::cli {
namespace {

using Json = nlohmann::json;

constexpr double kMissing = std::numeric_limits<double>::quiet_NaN();
constexpr std::size_t kNumberBufferSize = 64;
constexpr std::size_t kFirstLaneQuantity = 2;  // in kQuantityKeys: temperature and supply come first

// The decoder's names: of the quantities (also the CSV's), and of the levels.
constexpr std::array<std::string_view, kAlertQuantityCount> kQuantityKeys = {"temperature_c", "supply_v", "tx_bias_ma",
                                                                             "tx_power_mw", "rx_power_mw"};
constexpr std::array<std::string_view, kLevelCount> kLevelKeys = {"high_alarm", "low_alarm", "high_warning",
                                                                  "low_warning"};
// On the display: the levels' codes, and the lane quantities' short names.
constexpr std::array<std::string_view, kLevelCount> kLevelCodes = {"HA", "LA", "HW", "LW"};
constexpr std::array<std::string_view, kLaneQuantityCount> kLaneShortNames = {"bias", "tx", "rx"};
constexpr std::array<int, kLaneQuantityCount> kLaneDecimals = {3, 4, 4};
constexpr int kTemperatureDecimals = 2;
constexpr int kSupplyDecimals = 4;
constexpr const char* kLegend = "Flags: HA/LA high/low alarm, HW/LW high/low warning, LOS receive loss of signal\n";
static_assert(std::string_view(kLegend).size() <= 81, "the legend fits 80 columns");

const Json* member(const Json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  const auto found = object.find(key);
  return found == object.end() ? nullptr : &*found;
}

std::optional<LevelFlags> levelFlagsOf(const Json* flags) {
  if (flags == nullptr || !flags->is_object()) return std::nullopt;
  LevelFlags set{};
  for (std::size_t level = 0; level < kLevelCount; ++level) {
    const Json* value = member(*flags, kLevelKeys[level]);
    set[level] = value != nullptr && value->is_boolean() && value->get<bool>();
  }
  return set;
}

std::optional<bool> booleanOf(const Json* value) {
  if (value == nullptr || !value->is_boolean()) return std::nullopt;
  return value->get<bool>();
}

const Json& elementOr(const Json* array, std::size_t index, const Json& fallback) {
  return array != nullptr && array->is_array() && index < array->size() ? (*array)[index] : fallback;
}

std::size_t sizeOf(const Json* array) { return array != nullptr && array->is_array() ? array->size() : 0; }

constexpr bool isAlarm(std::size_t level) {
  return level == static_cast<std::size_t>(Level::highAlarm) || level == static_cast<std::size_t>(Level::lowAlarm);
}

// Calls visit(name, level) for every flag set: the name is the quantity's CSV name
// ("temperature_c", "lane2_rx_power_mw").
template <typename Visit>
void forEachFlagSet(const ModuleAlerts& alerts, Visit visit) {
  const auto visitQuantity = [&](const std::optional<LevelFlags>& flags, const std::string& name) {
    if (!flags) return;
    for (std::size_t level = 0; level < kLevelCount; ++level) {
      if ((*flags)[level]) visit(name, level);
    }
  };
  visitQuantity(alerts.temperature, std::string(kQuantityKeys[0]));
  visitQuantity(alerts.supply, std::string(kQuantityKeys[1]));
  for (std::size_t lane = 0; lane < alerts.lanes.size(); ++lane) {
    for (std::size_t index = 0; index < kLaneQuantityCount; ++index) {
      visitQuantity(alerts.lanes[lane].quantities[index],
                    "lane" + std::to_string(lane + 1) + "_" + std::string(kQuantityKeys[kFirstLaneQuantity + index]));
    }
  }
}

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

// The worse flag set on each side, "HA LW"; empty for none. An alarm goes with its warning, and
// the display has room for one code a side (the CSV names every flag).
std::string codesOf(const std::optional<LevelFlags>& flags) {
  if (!flags) return "";
  const auto worse = [&](Level alarm, Level warning) -> std::string_view {
    if ((*flags)[static_cast<std::size_t>(alarm)]) return kLevelCodes[static_cast<std::size_t>(alarm)];
    if ((*flags)[static_cast<std::size_t>(warning)]) return kLevelCodes[static_cast<std::size_t>(warning)];
    return "";
  };
  const std::string_view high = worse(Level::highAlarm, Level::highWarning);
  const std::string_view low = worse(Level::lowAlarm, Level::lowWarning);
  return std::string(high) + (!high.empty() && !low.empty() ? " " : "") + std::string(low);
}

void appendPart(std::string& text, const std::string& part) {
  if (part.empty()) return;
  if (!text.empty()) text += ", ";
  text += part;
}

std::string named(std::string_view name, const std::string& codes) {
  return codes.empty() ? "" : std::string(name) + " " + codes;
}

// "bias HA HW, rx LA, LOS": a lane's flags set; empty for none.
std::string laneFlagsText(const LaneAlerts& lane) {
  std::string text;
  for (std::size_t index = 0; index < kLaneQuantityCount; ++index) {
    appendPart(text, named(kLaneShortNames[index], codesOf(lane.quantities[index])));
  }
  if (lane.rxLos.value_or(false)) appendPart(text, "LOS");
  return text;
}

std::string moduleFlagsText(const ModuleAlerts& alerts) {
  std::string text;
  appendPart(text, named("temperature", codesOf(alerts.temperature)));
  appendPart(text, named("supply", codesOf(alerts.supply)));
  return text;
}

}  // namespace

ModuleAlerts moduleAlertsOf(const Json& decoded) {
  ModuleAlerts alerts;
  for (auto& levels : alerts.thresholds) levels.fill(kMissing);
  if (!decoded.is_object() || member(decoded, "error") != nullptr) return alerts;

  if (const Json* thresholds = member(decoded, "thresholds")) {
    for (std::size_t quantity = 0; quantity < kAlertQuantityCount; ++quantity) {
      const Json* limits = member(*thresholds, kQuantityKeys[quantity]);
      for (std::size_t level = 0; limits != nullptr && level < kLevelCount; ++level) {
        const Json* value = member(*limits, kLevelKeys[level]);
        if (value != nullptr && value->is_number()) alerts.thresholds[quantity][level] = value->get<double>();
      }
    }
  }

  const Json* flags = member(decoded, "flags");
  const Json* flagLanes = flags != nullptr ? member(*flags, "lanes") : nullptr;
  if (flags != nullptr) {
    alerts.temperature = levelFlagsOf(member(*flags, kQuantityKeys[0]));
    alerts.supply = levelFlagsOf(member(*flags, kQuantityKeys[1]));
  }
  // Receive LOS per lane where the decoder gives the lanes' status; an SFP's status byte holds it
  // for its one lane.
  const Json* laneStatus = member(decoded, "lane_status");
  const Json* status = member(decoded, "status");
  const std::size_t laneCount = std::max(sizeOf(flagLanes), sizeOf(laneStatus));
  static const Json kNone;
  for (std::size_t index = 0; index < laneCount; ++index) {
    LaneAlerts lane;
    const Json& laneFlags = elementOr(flagLanes, index, kNone);
    for (std::size_t quantity = 0; quantity < kLaneQuantityCount; ++quantity) {
      lane.quantities[quantity] = levelFlagsOf(member(laneFlags, kQuantityKeys[kFirstLaneQuantity + quantity]));
    }
    lane.rxLos = booleanOf(member(elementOr(laneStatus, index, kNone), "rx_los"));
    alerts.lanes.push_back(lane);
  }
  if (sizeOf(laneStatus) == 0 && status != nullptr && !alerts.lanes.empty()) {
    alerts.lanes.front().rxLos = booleanOf(member(*status, "rx_los"));
  }
  return alerts;
}

std::string moduleAlertsCsvHeader() {
  std::string header = ",module_alarms,module_warnings,module_los_lanes,module_flags";
  for (const std::string_view quantity : kQuantityKeys) {
    for (const std::string_view level : kLevelKeys) {
      header += ",module_" + std::string(quantity) + "_" + std::string(level);
    }
  }
  return header;
}

std::string moduleAlertsCsvFields(const ModuleAlerts& alerts) {
  std::size_t alarms = 0;
  std::size_t warnings = 0;
  std::string names;
  forEachFlagSet(alerts, [&](const std::string& name, std::size_t level) {
    ++(isAlarm(level) ? alarms : warnings);
    if (!names.empty()) names += ';';
    names += name + "_" + std::string(kLevelKeys[level]);
  });
  std::size_t losLanes = 0;
  bool losKnown = false;
  for (std::size_t lane = 0; lane < alerts.lanes.size(); ++lane) {
    if (!alerts.lanes[lane].rxLos) continue;
    losKnown = true;
    if (!*alerts.lanes[lane].rxLos) continue;
    ++losLanes;
    if (!names.empty()) names += ';';
    names += "lane" + std::to_string(lane + 1) + "_rx_los";
  }
  std::string fields = "," + std::to_string(alarms) + "," + std::to_string(warnings) + "," +
                       (losKnown ? std::to_string(losLanes) : "") + "," + names;
  for (const auto& levels : alerts.thresholds) {
    for (const double value : levels) fields += "," + shortest(value);
  }
  return fields;
}

std::string moduleView(const ModuleSample& sample, const ModuleAlerts& alerts) {
  const std::string moduleFlags = moduleFlagsText(alerts);
  std::string view = "Module  " + fixed(sample.temperatureC, kTemperatureDecimals) + " C  " +
                     fixed(sample.supplyV, kSupplyDecimals) + " V" +
                     (moduleFlags.empty() ? "" : "  flags: " + moduleFlags) + "\n";
  std::vector<TableRow> rows = {{"Lane", "Bias mA", "TX mW", "RX mW", "Flags"}};
  const std::size_t laneCount = std::max(sample.lanes.size(), alerts.lanes.size());
  for (std::size_t lane = 0; lane < laneCount; ++lane) {
    TableRow row = {std::to_string(lane + 1)};
    for (std::size_t index = 0; index < kLaneQuantityCount; ++index) {
      row.push_back(lane < sample.lanes.size() ? fixed(sample.lanes[lane][index], kLaneDecimals[index]) : "-");
    }
    const std::string flags = lane < alerts.lanes.size() ? laneFlagsText(alerts.lanes[lane]) : "";
    row.push_back(flags.empty() ? "-" : flags);
    rows.push_back(std::move(row));
  }
  return view + formatTable(rows, {Align::right, Align::right, Align::right, Align::right, Align::left}) + kLegend;
}

std::string moduleAlertsHeading() { return "  Flags"; }

std::string moduleAlertsColumn(const ModuleAlerts& alerts) {
  std::string text = moduleFlagsText(alerts);
  for (std::size_t lane = 0; lane < alerts.lanes.size(); ++lane) {
    const std::string flags = laneFlagsText(alerts.lanes[lane]);
    if (!flags.empty()) appendPart(text, "L" + std::to_string(lane + 1) + " " + flags);
  }
  return "  " + (text.empty() ? std::string("-") : text);
}

}  // namespace bravik::cli
