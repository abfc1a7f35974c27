// What bravik monitor --module makes of the flags and thresholds in the decoder's JSON: the CSV's
// counts and names of the flags set (receive LOS from the lanes' status, or an SFP's status
// byte), empty fields for what the module lacks, and the display's rows, one per lane with the
// worse flag of each side, within 80 columns however many flags are set.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "format/monitor_view.h"

namespace bravik::cli {
namespace {

constexpr const char* kNoFlags =
    R"({"high_alarm": false, "low_alarm": false, "high_warning": false, "low_warning": false})";
constexpr const char* kEveryFlag =
    R"({"high_alarm": true, "low_alarm": true, "high_warning": true, "low_warning": true})";

// Two lanes: lane 1 with its bias low alarm and warning, lane 2 with receive LOS and no tx power
// flags; the supply's high warning; tx power without thresholds.
nlohmann::json twoLanes() {
  return nlohmann::json::parse(std::string(R"({"type": "sff-8636",
    "diagnostics": {"temperature_c": 41.5, "supply_v": 3.47,
                    "lanes": [{"tx_bias_ma": 0.5, "tx_power_mw": 0.5, "rx_power_mw": 0.4},
                              {"tx_bias_ma": 6.2, "tx_power_mw": null, "rx_power_mw": 0.0}]},
    "thresholds": {"temperature_c": {"high_alarm": 75, "low_alarm": -5, "high_warning": 70, "low_warning": 0},
                   "supply_v": {"high_alarm": 3.63, "low_alarm": 2.97, "high_warning": 3.465, "low_warning": 3.135},
                   "tx_bias_ma": {"high_alarm": 12, "low_alarm": 2, "high_warning": 10, "low_warning": 3},
                   "tx_power_mw": null,
                   "rx_power_mw": {"high_alarm": 1.26, "low_alarm": 0.04, "high_warning": 1, "low_warning": 0.065}},
    "flags": {"temperature_c": )") +
                               kNoFlags + R"(,
              "supply_v": {"high_alarm": false, "low_alarm": false, "high_warning": true, "low_warning": false},
              "lanes": [{"tx_bias_ma": {"high_alarm": false, "low_alarm": true, "high_warning": false, "low_warning": true},
                         "tx_power_mw": )" +
                               kNoFlags + R"(, "rx_power_mw": )" + kNoFlags + R"(},
                        {"tx_bias_ma": )" +
                               kNoFlags + R"(, "tx_power_mw": null, "rx_power_mw": )" + kNoFlags + R"(}]},
    "lane_status": [{"rx_los": false}, {"rx_los": true}]})");
}

std::vector<std::string> csvFields(const std::string& text) {
  std::vector<std::string> fields;
  std::stringstream stream(text.substr(1));  // after the leading comma
  std::string field;
  while (std::getline(stream, field, ',')) fields.push_back(field);
  if (!text.empty() && text.back() == ',') fields.emplace_back();
  return fields;
}

TEST(MonitorView, CsvCountsAndNamesTheFlagsSetThenGivesTheThresholds) {
  const std::vector<std::string> names = csvFields(moduleAlertsCsvHeader());
  const std::vector<std::string> values = csvFields(moduleAlertsCsvFields(moduleAlertsOf(twoLanes())));
  ASSERT_EQ(names.size(), 24U);
  ASSERT_EQ(values.size(), names.size());
  const auto valueOf = [&](const std::string& name) {
    for (std::size_t index = 0; index < names.size(); ++index) {
      if (names[index] == name) return values[index];
    }
    ADD_FAILURE() << "no column " << name;
    return std::string();
  };
  EXPECT_EQ(valueOf("module_alarms"), "1");
  EXPECT_EQ(valueOf("module_warnings"), "2");
  EXPECT_EQ(valueOf("module_los_lanes"), "1");
  EXPECT_EQ(valueOf("module_flags"),
            "supply_v_high_warning;lane1_tx_bias_ma_low_alarm;lane1_tx_bias_ma_low_warning;"
            "lane2_rx_los");
  EXPECT_EQ(valueOf("module_supply_v_high_warning"), "3.465");
  EXPECT_EQ(valueOf("module_tx_bias_ma_low_alarm"), "2");
  EXPECT_EQ(valueOf("module_tx_power_mw_high_alarm"), "") << "a module without those thresholds";
}

TEST(MonitorView, WhatTheModuleLacksIsEmptyAndAnSfpTakesLosFromItsStatus) {
  struct Case {
    const char* json;
    const char* fields;  // the four flag fields
  };
  const Case cases[] = {
      // No diagnostics at all: nothing set, LOS not known.
      {R"({"type": "sff-8472", "diagnostics": null, "thresholds": null, "flags": null})", ",0,0,,"},
      // An SFP's status byte says LOS for its one lane.
      {R"({"type": "sff-8472", "flags": {"temperature_c": null, "supply_v": null, "lanes": [{}]},
           "status": {"rx_los": true}})",
       ",0,0,1,lane1_rx_los"},
      // A decoder error is no module.
      {R"({"error": "unsupported module type 0x42", "identifier": 66})", ",0,0,,"},
  };
  for (const Case& each : cases) {
    const std::vector<std::string> fields =
        csvFields(moduleAlertsCsvFields(moduleAlertsOf(nlohmann::json::parse(each.json))));
    ASSERT_EQ(fields.size(), 24U) << each.json;
    EXPECT_EQ("," + fields[0] + "," + fields[1] + "," + fields[2] + "," + fields[3], each.fields) << each.json;
    for (std::size_t index = 4; index < fields.size(); ++index) EXPECT_EQ(fields[index], "") << each.json;
  }
}

TEST(MonitorView, DisplayHasARowPerLaneWithItsFlagsWithinEightyColumns) {
  ModuleSample sample{41.5, 3.47, {{0.5, 0.5, 0.4}, {6.2, std::nan(""), 0.0}}};
  const std::string view = moduleView(sample, moduleAlertsOf(twoLanes()));
  EXPECT_NE(view.find("Module  41.50 C  3.4700 V  flags: supply HW\n"), std::string::npos) << view;
  EXPECT_NE(view.find("   1    0.500  0.5000  0.4000  bias LA\n"), std::string::npos) << view;
  EXPECT_NE(view.find("   2    6.200       -  0.0000  LOS\n"), std::string::npos) << view;

  // Eight lanes with every flag set still fit.
  nlohmann::json everything = twoLanes();
  nlohmann::json lane = nlohmann::json::object();
  for (const char* quantity : {"tx_bias_ma", "tx_power_mw", "rx_power_mw"})
    lane[quantity] = nlohmann::json::parse(kEveryFlag);
  everything["flags"]["lanes"] = nlohmann::json::array();
  everything["lane_status"] = nlohmann::json::array();
  for (int index = 0; index < 8; ++index) {
    everything["flags"]["lanes"].push_back(lane);
    everything["lane_status"].push_back({{"rx_los", true}});
  }
  sample.lanes.assign(8, {-10.5, -0.0001, 65.535});
  const std::string full = moduleView(sample, moduleAlertsOf(everything));
  std::stringstream lines(full);
  std::string line;
  std::size_t count = 0;
  while (std::getline(lines, line)) {
    ++count;
    EXPECT_LE(line.size(), 80U) << line;
  }
  EXPECT_EQ(count, 11U) << full;
}

}  // namespace
}  // namespace bravik::cli
