// What `bravik monitor --module` shows of the module beside its live values: the flags it has set
// (alarms, warnings, receive loss of signal) and its thresholds, taken from the decoder's JSON;
// their CSV columns; and the module's part of the refreshing display, one row per lane, so that
// the eight lanes of a QSFP-DD fit an 80x24 terminal with the board's readings above them.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "format/module_columns.h"

namespace bravik::cli {

// The four levels of a quantity, in the order of the decoder's JSON and of the CSV columns.
enum class Level { highAlarm, lowAlarm, highWarning, lowWarning };
inline constexpr std::size_t kLevelCount = 4;
// Temperature, supply, then the lane quantities: bias, transmit power, receive power.
inline constexpr std::size_t kAlertQuantityCount = 5;
inline constexpr std::size_t kLaneQuantityCount = 3;

// Which of a quantity's four flags are set.
using LevelFlags = std::array<bool, kLevelCount>;

struct LaneAlerts {
  std::array<std::optional<LevelFlags>, kLaneQuantityCount> quantities;  // none: the module has no such flags
  std::optional<bool> rxLos;                                             // none: not known
};

struct ModuleAlerts {
  std::optional<LevelFlags> temperature;
  std::optional<LevelFlags> supply;
  std::vector<LaneAlerts> lanes;
  // Per quantity (temperature, supply, bias, tx power, rx power) its four levels; NaN where the
  // module has none. The lanes share theirs.
  std::array<std::array<double, kLevelCount>, kAlertQuantityCount> thresholds{};
};

// From the decoder's JSON; an object that is no module (an error) gives no flags and no thresholds.
[[nodiscard]] ModuleAlerts moduleAlertsOf(const nlohmann::json& decoded);

// ",module_alarms,module_warnings,module_los_lanes,module_flags,module_temperature_c_high_alarm,...":
// the counts of alarm and warning flags set and of lanes with receive LOS, the names of the flags
// set ("lane2_rx_power_mw_low_alarm;lane2_rx_los"), then the twenty thresholds.
[[nodiscard]] std::string moduleAlertsCsvHeader();
// The count of lanes with LOS and a threshold the module lacks are empty fields.
[[nodiscard]] std::string moduleAlertsCsvFields(const ModuleAlerts& alerts);

// The module's lines of the refreshing display: temperature and supply with their flags, a row per
// lane with its flags, and the legend of the flags' codes. Every line ends in a newline and fits
// 80 columns.
[[nodiscard]] std::string moduleView(const ModuleSample& sample, const ModuleAlerts& alerts);

// One sample line's closing column, the flags set ("-" for none), and its heading.
[[nodiscard]] std::string moduleAlertsHeading();
[[nodiscard]] std::string moduleAlertsColumn(const ModuleAlerts& alerts);

}  // namespace bravik::cli
