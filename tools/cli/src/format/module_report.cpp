#include "format/module_report.h"

#include <array>
#include <cstdio>
#include <optional>
#include <string_view>
#include <vector>

#include "bravik_module/decode.h"
#include "format/text_table.h"

namespace bravik::cli {
namespace {

using module::FlagSet;
using module::Limits;
using module::Module;

constexpr std::size_t kFormatBufferSize = 64;
constexpr const char* kMissing = "-";

std::string fixed(const std::optional<double>& value, int decimals) {
  if (!value) return kMissing;
  std::array<char, kFormatBufferSize> text{};
  std::snprintf(text.data(), text.size(), "%.*f", decimals, *value);
  return text.data();
}

std::string textOr(const std::string& text) { return text.empty() ? kMissing : text; }
std::string textOr(const std::optional<std::string>& text) { return text ? textOr(*text) : kMissing; }

std::string hexOf(unsigned value) {
  std::array<char, kFormatBufferSize> text{};
  std::snprintf(text.data(), text.size(), "0x%02X", value);
  return text.data();
}

std::string yesNo(const std::optional<bool>& value) {
  if (!value) return kMissing;
  return *value ? "yes" : "no";
}

// A quantity of the diagnostics: its row label, the decimals that show the standards' resolution
// (1/256 degree, 100 microvolts, 2 microamperes, 0.1 microwatts, 0.01 dB), and where it lives.
struct Quantity {
  std::string_view label;
  int decimals;
  std::optional<double> module::Diagnostics::*moduleValue;
  std::optional<double> module::LaneMonitors::*laneValue;
  std::optional<Limits> module::Thresholds::*limits;
  std::optional<FlagSet> module::Flags::*moduleFlags;
  std::optional<FlagSet> module::LaneFlags::*laneFlags;
};

constexpr std::array<Quantity, 7> kQuantities = {{
    {"Temperature (C)", 2, &module::Diagnostics::temperatureC, nullptr, &module::Thresholds::temperatureC,
     &module::Flags::temperatureC, nullptr},
    {"Supply (V)", 4, &module::Diagnostics::supplyV, nullptr, &module::Thresholds::supplyV, &module::Flags::supplyV,
     nullptr},
    {"TX bias (mA)", 3, nullptr, &module::LaneMonitors::txBiasMa, &module::Thresholds::txBiasMa, nullptr,
     &module::LaneFlags::txBiasMa},
    {"TX power (mW)", 4, nullptr, &module::LaneMonitors::txPowerMw, &module::Thresholds::txPowerMw, nullptr,
     &module::LaneFlags::txPowerMw},
    {"TX power (dBm)", 2, nullptr, &module::LaneMonitors::txPowerDbm, &module::Thresholds::txPowerDbm, nullptr,
     &module::LaneFlags::txPowerMw},
    {"RX power (mW)", 4, nullptr, &module::LaneMonitors::rxPowerMw, &module::Thresholds::rxPowerMw, nullptr,
     &module::LaneFlags::rxPowerMw},
    {"RX power (dBm)", 2, nullptr, &module::LaneMonitors::rxPowerDbm, &module::Thresholds::rxPowerDbm, nullptr,
     &module::LaneFlags::rxPowerMw},
}};

// The thresholds, in the order of their columns, with the mark of a set flag.
struct Limit {
  std::string_view heading;
  std::string_view mark;
  double Limits::*value;
  bool FlagSet::*flag;
};

constexpr std::array<Limit, 4> kLimits = {{
    {"Low alarm", "LA", &Limits::lowAlarm, &FlagSet::lowAlarm},
    {"Low warn", "LW", &Limits::lowWarning, &FlagSet::lowWarning},
    {"High warn", "HW", &Limits::highWarning, &FlagSet::highWarning},
    {"High alarm", "HA", &Limits::highAlarm, &FlagSet::highAlarm},
}};

// The value with the marks of its set flags: "6.100 HW"; `anySet` learns of a mark.
std::string markedValue(const std::optional<double>& value, const std::optional<FlagSet>& flags, int decimals,
                        bool& anySet) {
  std::string text = fixed(value, decimals);
  if (!flags) return text;
  for (const Limit& limit : kLimits) {
    if ((*flags).*limit.flag) {
      text += " " + std::string(limit.mark);
      anySet = true;
    }
  }
  return text;
}

// "ok", "FAILED: base, page_01h" or "not checked".
std::string checksumsText(const Module& module) {
  const auto ok = module.checksumsOk();
  if (!ok) return "not checked";
  if (*ok) return "ok";
  std::string failed;
  for (const auto& check : module.checksums) {
    if (!check.matches) failed += (failed.empty() ? "" : ", ") + check.name;
  }
  return "FAILED: " + failed;
}

std::string powerText(const module::Power& power) {
  std::string text = power.powerClass ? "class " + std::to_string(*power.powerClass) : std::string(kMissing);
  if (power.maxPowerW) text += ", " + fixed(power.maxPowerW, 2) + " W max";
  if (power.lowPowerMode) text += *power.lowPowerMode ? ", low power mode" : ", high power allowed";
  if (power.powerOverride && *power.powerOverride) text += ", power override";
  return text;
}

std::string identification(const Module& module) {
  const auto& vendor = module.vendor;
  std::vector<TableRow> rows = {
      {"Type", std::string(module::standardName(module.standard))},
      {"Identifier", hexOf(module.identifier) + " (" + module.description + ")"},
      {"Connector", hexOf(module.connector) + " (" + module.connectorName + ")"},
      {"Vendor", textOr(vendor.name)},
      {"Vendor OUI", textOr(vendor.oui)},
      {"Part number", textOr(vendor.partNumber)},
      {"Revision", textOr(vendor.revision)},
      {"Serial number", textOr(vendor.serialNumber)},
      {"Date code", textOr(vendor.dateCode)},
      {"Wavelength", module.wavelengthNm ? fixed(module.wavelengthNm, 2) + " nm" : kMissing},
      {"Nominal bit rate",
       module.nominalBitRateMbd ? std::to_string(*module.nominalBitRateMbd) + " MBd" : std::string(kMissing)},
  };
  if (module.deviceTechnology) rows.push_back({"Transmitter", module.deviceTechnology->transmitter});
  if (module.mediaInterfaceTechnology) {
    rows.push_back({"Media technology", hexOf(*module.mediaInterfaceTechnology)});
  }
  if (module.cmisRevision) rows.push_back({"CMIS revision", *module.cmisRevision});
  if (module.moduleState) rows.push_back({"Module state", *module.moduleState});
  if (module.firmware) {
    rows.push_back(
        {"Firmware", module.firmware->active + " active, " + textOr(module.firmware->inactive) + " inactive"});
  }
  if (module.power) rows.push_back({"Power", powerText(*module.power)});
  if (module.status) {
    const auto& status = *module.status;
    rows.push_back({"Status", std::string(status.dataReady ? "data ready" : "data not ready") +
                                  (status.txDisable || status.softTxDisable ? ", TX disabled" : "") +
                                  (status.txFault ? ", TX fault" : "") + (status.rxLos ? ", RX LOS" : "")});
  }
  rows.push_back({"Checksums", checksumsText(module)});
  if (!module.missingPages.empty()) {
    std::string pages;
    for (const std::uint8_t page : module.missingPages) {
      std::array<char, kFormatBufferSize> name{};
      std::snprintf(name.data(), name.size(), "%02Xh", page);  // as the reader names pages
      if (!pages.empty()) pages += ", ";
      pages += name.data();
    }
    rows.push_back({"Missing pages", pages});
  }
  return formatTable(rows, {Align::left, Align::left});
}

std::string diagnosticsTable(const Module& module) {
  const auto& diagnostics = *module.diagnostics;
  const module::Thresholds thresholds = module.thresholds.value_or(module::Thresholds{});
  const module::Flags flags = module.flags.value_or(module::Flags{});
  const std::size_t laneCount = diagnostics.lanes.size();

  TableRow heading = {"Diagnostics", "Module"};
  for (std::size_t lane = 1; lane <= laneCount; ++lane) heading.push_back("Lane " + std::to_string(lane));
  for (const Limit& limit : kLimits) heading.emplace_back(limit.heading);
  std::vector<TableRow> rows = {heading};

  bool anyFlagSet = false;
  for (const Quantity& quantity : kQuantities) {
    TableRow row = {std::string(quantity.label)};
    if (quantity.laneValue != nullptr) {
      row.emplace_back("");
      for (std::size_t lane = 0; lane < laneCount; ++lane) {
        const std::optional<FlagSet> laneFlags =
            lane < flags.lanes.size() ? flags.lanes[lane].*quantity.laneFlags : std::nullopt;
        row.push_back(
            markedValue(diagnostics.lanes[lane].*quantity.laneValue, laneFlags, quantity.decimals, anyFlagSet));
      }
    } else {
      row.push_back(
          markedValue(diagnostics.*quantity.moduleValue, flags.*quantity.moduleFlags, quantity.decimals, anyFlagSet));
      row.insert(row.end(), laneCount, "");
    }
    const std::optional<Limits>& limits = thresholds.*quantity.limits;
    for (const Limit& limit : kLimits) {
      row.push_back(limits ? fixed((*limits).*limit.value, quantity.decimals) : std::string(kMissing));
    }
    rows.push_back(std::move(row));
  }
  std::vector<Align> alignment(rows.front().size(), Align::right);
  alignment.front() = Align::left;
  std::string table = formatTable(rows, alignment);
  if (anyFlagSet) table += "Flags set: LA low alarm, LW low warning, HW high warning, HA high alarm\n";
  return table;
}

// The lanes' signal flags and data path states, a column per lane; rows the module does not
// advertise for any lane are left out.
std::string laneStatusTable(const Module& module) {
  struct Signal {
    std::string_view label;
    std::optional<bool> module::LaneStatus::*flag;
  };
  constexpr std::array<Signal, 5> kSignals = {{{"TX fault", &module::LaneStatus::txFault},
                                               {"TX LOS", &module::LaneStatus::txLos},
                                               {"TX CDR LOL", &module::LaneStatus::txCdrLol},
                                               {"RX LOS", &module::LaneStatus::rxLos},
                                               {"RX CDR LOL", &module::LaneStatus::rxCdrLol}}};
  const auto& lanes = module.laneStatus;
  TableRow heading = {"Lane status"};
  for (std::size_t lane = 1; lane <= lanes.size(); ++lane) heading.push_back("Lane " + std::to_string(lane));
  std::vector<TableRow> rows = {heading};
  for (const Signal& signal : kSignals) {
    TableRow row = {std::string(signal.label)};
    bool advertised = false;
    for (const auto& lane : lanes) {
      row.push_back(yesNo(lane.*signal.flag));
      advertised = advertised || (lane.*signal.flag).has_value();
    }
    if (advertised) rows.push_back(std::move(row));
  }
  TableRow states = {"Data path"};
  bool anyState = false;
  for (const auto& lane : lanes) {
    states.push_back(textOr(lane.dataPathState));
    anyState = anyState || lane.dataPathState.has_value();
  }
  if (anyState) rows.push_back(std::move(states));
  if (rows.size() == 1) return "";
  std::vector<Align> alignment(heading.size(), Align::right);
  alignment.front() = Align::left;
  return "\n" + formatTable(rows, alignment);
}

}  // namespace

std::string moduleDecodeError(const module::Decoded& decoded) {
  const auto* error = std::get_if<module::DecodeError>(&decoded);
  return error == nullptr ? "" : error->error;
}

std::string moduleReport(const Module& module) {
  std::string report = identification(module) + "\n";
  if (!module.diagnostics) return report + "Diagnostics: not implemented by the module\n";
  return report + diagnosticsTable(module) + laneStatusTable(module);
}

}  // namespace bravik::cli
