// What bravik module and monitor --module make of the decoder's JSON: the report's table (a
// column per lane, thresholds beside, set flags marked, missing values shown as missing) and the
// monitor's CSV columns (named with units, empty where the module has no value).
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "format/module_columns.h"
#include "format/module_report.h"

namespace bravik::cli {
namespace {

// Two lanes; lane 2 has no receive power, the supply its high warning set, no vendor OUI.
const nlohmann::json kDecoded = nlohmann::json::parse(R"({
  "type": "sff-8636", "identifier": 17, "connector": 12,
  "vendor": {"name": "ACME", "oui": null, "part_number": "QX-1", "revision": "A", "serial_number": "S1",
             "date_code": "240115"},
  "wavelength_nm": 850.0, "nominal_bit_rate_mbd": 25750, "checksums_ok": false,
  "diagnostics": {"temperature_c": 41.5, "supply_v": 3.47,
                  "lanes": [{"tx_bias_ma": 6.1, "tx_power_mw": 0.5, "rx_power_mw": 0.4},
                            {"tx_bias_ma": 6.2, "tx_power_mw": 0.55, "rx_power_mw": null}]},
  "thresholds": {"temperature_c": {"high_alarm": 75, "low_alarm": -5, "high_warning": 70, "low_warning": 0},
                 "supply_v": {"high_alarm": 3.63, "low_alarm": 2.97, "high_warning": 3.465, "low_warning": 3.135},
                 "tx_bias_ma": null, "tx_power_mw": null, "rx_power_mw": null},
  "flags": {"temperature_c": {"high_alarm": false, "low_alarm": false, "high_warning": false, "low_warning": false},
            "supply_v": {"high_alarm": false, "low_alarm": false, "high_warning": true, "low_warning": false},
            "lanes": [{"tx_bias_ma": {"high_alarm": false, "low_alarm": true, "high_warning": false, "low_warning": true}},
                      {}]}
})");

std::string lineStartingWith(const std::string& text, const std::string& start) {
  std::size_t at = text.find("\n" + start);
  if (at == std::string::npos) return "";
  ++at;
  return text.substr(at, text.find('\n', at) - at);
}

TEST(ModuleReport, IdentificationThenOneTableWithLaneColumnsThresholdsAndFlags) {
  const std::string report = "\n" + moduleReport(kDecoded);
  EXPECT_EQ(lineStartingWith(report, "Vendor OUI"), "Vendor OUI        -");
  EXPECT_EQ(lineStartingWith(report, "Wavelength"), "Wavelength        850.00 nm");
  EXPECT_EQ(lineStartingWith(report, "Checksums"), "Checksums         FAILED");
  EXPECT_EQ(lineStartingWith(report, "Diagnostics"),
            "Diagnostics         Module       Lane 1  Lane 2  Low alarm  Low warn  High warn  High alarm");
  EXPECT_EQ(lineStartingWith(report, "Supply (V)"),
            "Supply (V)       3.4700 HW                          2.9700    3.1350     3.4650      3.6300");
  EXPECT_EQ(lineStartingWith(report, "TX bias (mA)"),
            "TX bias (mA)                6.100 LA LW   6.200          -         -          -           -");
  EXPECT_EQ(lineStartingWith(report, "RX power (mW)"),
            "RX power (mW)                    0.4000       -          -         -          -           -");
  EXPECT_EQ(moduleDecodeError(kDecoded), "");
}

TEST(ModuleReport, DecoderErrorsAndModulesWithoutDiagnostics) {
  EXPECT_EQ(moduleDecodeError(nlohmann::json::parse(R"({"error": "unsupported module type 0x42", "identifier": 66})")),
            "unsupported module type 0x42");
  EXPECT_EQ(moduleDecodeError(nlohmann::json::parse("[]")), "the module decoder gave no JSON object");
  nlohmann::json copper = kDecoded;
  copper["diagnostics"] = nullptr;
  copper["wavelength_nm"] = nullptr;
  const std::string report = moduleReport(copper);
  EXPECT_NE(report.find("\nWavelength        -\n"), std::string::npos) << report;
  EXPECT_NE(report.find("Diagnostics: not implemented by the module\n"), std::string::npos) << report;
}

TEST(ModuleColumns, CsvNamesCarryUnitsAndAMissingValueIsAnEmptyField) {
  const ModuleSample sample = moduleSampleOf(kDecoded);
  ASSERT_EQ(sample.lanes.size(), 2U);
  EXPECT_EQ(moduleCsvHeader(2),
            ",module_temperature_c,module_supply_v,lane1_tx_bias_ma,lane1_tx_power_mw,lane1_rx_power_mw,"
            "lane2_tx_bias_ma,lane2_tx_power_mw,lane2_rx_power_mw");
  EXPECT_EQ(moduleCsvFields(sample), ",41.5,3.47,6.1,0.5,0.4,6.2,0.55,");
  EXPECT_EQ(moduleCsvFields(moduleSampleOf(nlohmann::json::parse(R"({"diagnostics": null})"))), ",,");
  EXPECT_EQ(moduleSampleHeader(1), "     Mod C     Mod V     L1 mA  L1 TX mW  L1 RX mW");
  EXPECT_EQ(moduleSampleColumns(sample).size(), moduleSampleHeader(2).size());
  EXPECT_EQ(moduleRows(sample).back(), (TableRow{"Lane 2 RX power", "-", "mW"}));
}

}  // namespace
}  // namespace bravik::cli
