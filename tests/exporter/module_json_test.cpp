// The module decoder's JSON as series values: base units, lanes from 1, nothing for a null.
#include <gtest/gtest.h>

#include "module/module_json.h"

namespace bravik::exporter {
namespace {

constexpr const char* kTwoLaneModule = R"({
  "type": "sff-8636", "identifier": 17, "connector": 7,
  "vendor": {"name": "ACME", "oui": "00:17:6a", "part_number": "QSFP-X", "revision": "B",
             "serial_number": "SN123", "date_code": "240101"},
  "wavelength_nm": 850.0, "nominal_bit_rate_mbd": 10300, "checksums_ok": true,
  "diagnostics": {"temperature_c": 41.5, "supply_v": 3.3,
                  "lanes": [{"tx_bias_ma": 6.0, "tx_power_mw": 0.5, "rx_power_mw": 0.4},
                            {"tx_bias_ma": 7.5, "tx_power_mw": null, "rx_power_mw": 0.25}]},
  "thresholds": null,
  "flags": {"temperature_c": {"high_alarm": true, "low_alarm": false, "high_warning": true, "low_warning": false},
            "supply_v": {"high_alarm": false, "low_alarm": false, "high_warning": false, "low_warning": false},
            "lanes": [{"tx_bias_ma": {"high_alarm": false, "low_alarm": false, "high_warning": false, "low_warning": false},
                       "tx_power_mw": {"high_alarm": false, "low_alarm": false, "high_warning": false, "low_warning": false},
                       "rx_power_mw": {"high_alarm": false, "low_alarm": false, "high_warning": false, "low_warning": false}},
                      {"tx_bias_ma": {"high_alarm": false, "low_alarm": false, "high_warning": false, "low_warning": false},
                       "tx_power_mw": {"high_alarm": false, "low_alarm": false, "high_warning": false, "low_warning": false},
                       "rx_power_mw": {"high_alarm": false, "low_alarm": true, "high_warning": false, "low_warning": true}}]}
})";

TEST(ModuleJson, GivesBaseUnitsPerLane) {
  const DecodedModule decoded = readingsFromDecoderJson(kTwoLaneModule);
  ASSERT_TRUE(std::holds_alternative<ModuleReadings>(decoded)) << std::get<std::string>(decoded);
  const auto& module = std::get<ModuleReadings>(decoded);
  EXPECT_EQ(module.identity.type, "sff-8636");
  EXPECT_EQ(module.identity.vendor, "ACME");
  EXPECT_EQ(module.identity.partNumber, "QSFP-X");
  EXPECT_EQ(module.identity.serialNumber, "SN123");
  EXPECT_EQ(module.identity.revision, "B");
  EXPECT_EQ(module.temperatureCelsius, 41.5);
  EXPECT_EQ(module.supplyVolts, 3.3);
  ASSERT_EQ(module.lanes.size(), 2U);
  EXPECT_DOUBLE_EQ(*module.lanes[0].txBiasAmperes, 0.006);
  EXPECT_DOUBLE_EQ(*module.lanes[0].txPowerWatts, 0.0005);
  EXPECT_DOUBLE_EQ(*module.lanes[1].rxPowerWatts, 0.00025);
  EXPECT_FALSE(module.lanes[1].txPowerWatts.has_value()) << "null is no reading, never 0";
  // 4 limits each: temperature, supply, and three quantities on each of two lanes.
  ASSERT_EQ(module.flags.size(), 4U * (2 + 3 * 2));
  std::vector<std::string> raised;
  for (const ModuleFlag& flag : module.flags) {
    if (flag.raised) raised.push_back(flag.quantity + '/' + flag.limit + '/' + std::to_string(flag.lane));
  }
  EXPECT_EQ(raised, (std::vector<std::string>{"temperature/high_alarm/0", "temperature/high_warning/0",
                                              "rx_power/low_alarm/2", "rx_power/low_warning/2"}));
}

TEST(ModuleJson, AModuleWithoutDiagnosticsHasItsIdentityAlone) {
  const DecodedModule decoded = readingsFromDecoderJson(
      R"({"type": "sff-8472", "identifier": 3, "vendor": {"name": "V", "part_number": "P", "revision": "",
          "serial_number": "S"}, "diagnostics": null, "thresholds": null, "flags": null})");
  ASSERT_TRUE(std::holds_alternative<ModuleReadings>(decoded));
  const auto& module = std::get<ModuleReadings>(decoded);
  EXPECT_EQ(module.identity.type, "sff-8472");
  EXPECT_FALSE(module.temperatureCelsius.has_value());
  EXPECT_TRUE(module.lanes.empty());
  EXPECT_TRUE(module.flags.empty());
}

TEST(ModuleJson, ErrorsAndForeignTextGiveTheReason) {
  EXPECT_EQ(
      std::get<std::string>(readingsFromDecoderJson(R"({"error": "unsupported module type 0x42", "identifier": 66})")),
      "unsupported module type 0x42");
  for (const char* text : {"", "not json", "[1, 2]", "3"}) {
    EXPECT_TRUE(std::holds_alternative<std::string>(readingsFromDecoderJson(text))) << text;
  }
}

}  // namespace
}  // namespace bravik::exporter
