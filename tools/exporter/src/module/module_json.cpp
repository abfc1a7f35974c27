#include "module/module_json.h"

#include "bravik_module/decode.h"

#include <array>
#include <string>
#include <optional>
#include <string_view>

namespace bravik::exporter {
namespace {

constexpr double kMilliPerUnit = 1000.0;

// The limits of a flag set, as the decoder's JSON names them.
struct Limit {
  std::string_view name;
  bool module::FlagSet::*flag;
};
constexpr std::array<Limit, 4> kLimits = {{{"high_alarm", &module::FlagSet::highAlarm},
                                           {"low_alarm", &module::FlagSet::lowAlarm},
                                           {"high_warning", &module::FlagSet::highWarning},
                                           {"low_warning", &module::FlagSet::lowWarning}}};

struct LaneQuantity {
  std::string_view label;
  std::optional<double> module::LaneMonitors::*milli;  // in milli-units
  std::optional<double> LaneReadings::*field;
  std::optional<module::FlagSet> module::LaneFlags::*flags;
};

constexpr std::array<LaneQuantity, 3> kLaneQuantities = {{
    {"tx_bias", &module::LaneMonitors::txBiasMa, &LaneReadings::txBiasAmperes, &module::LaneFlags::txBiasMa},
    {"tx_power", &module::LaneMonitors::txPowerMw, &LaneReadings::txPowerWatts, &module::LaneFlags::txPowerMw},
    {"rx_power", &module::LaneMonitors::rxPowerMw, &LaneReadings::rxPowerWatts, &module::LaneFlags::rxPowerMw},
}};

void addFlags(std::vector<ModuleFlag>& flags, const std::optional<module::FlagSet>& set, std::string_view quantity,
              unsigned lane) {
  if (!set) return;
  for (const Limit& limit : kLimits) {
    flags.push_back({std::string(quantity), std::string(limit.name), lane, (*set).*limit.flag});
  }
}

}  // namespace

DecodedModule readingsFromModule(const module::Decoded& decoded) {
  if (const auto* error = std::get_if<module::DecodeError>(&decoded)) return error->error;
  const auto& module = std::get<module::Module>(decoded);
  ModuleReadings readings;
  readings.identity.type = std::string(module::standardName(module.standard));
  readings.identity.vendor = module.vendor.name;
  readings.identity.partNumber = module.vendor.partNumber;
  readings.identity.serialNumber = module.vendor.serialNumber;
  readings.identity.revision = module.vendor.revision;

  if (module.diagnostics) {
    readings.temperatureCelsius = module.diagnostics->temperatureC;
    readings.supplyVolts = module.diagnostics->supplyV;
    for (const module::LaneMonitors& lane : module.diagnostics->lanes) {
      LaneReadings& values = readings.lanes.emplace_back();
      for (const LaneQuantity& quantity : kLaneQuantities) {
        if (const auto& milli = lane.*quantity.milli) values.*quantity.field = *milli / kMilliPerUnit;
      }
    }
  }
  if (module.flags) {
    addFlags(readings.flags, module.flags->temperatureC, "temperature", 0);
    addFlags(readings.flags, module.flags->supplyV, "supply", 0);
    unsigned laneNumber = 1;
    for (const module::LaneFlags& lane : module.flags->lanes) {
      for (const LaneQuantity& quantity : kLaneQuantities) {
        addFlags(readings.flags, lane.*quantity.flags, quantity.label, laneNumber);
      }
      ++laneNumber;
    }
  }
  return readings;
}

}  // namespace bravik::exporter
