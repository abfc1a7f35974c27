// What bravik module and monitor --module make of a decoded module: the report's table (a
// column per lane, thresholds beside, set flags marked, missing values shown as missing) and the
// monitor's CSV columns (named with units, empty where the module has no value).
#include <gtest/gtest.h>

#include <string>

#include "format/module_columns.h"
#include "format/module_report.h"

namespace bravik::cli {
namespace {

// Two lanes; lane 2 has no receive power, the supply its high warning set, no vendor OUI.
module::Module decodedModule() {
  module::Module decoded;
  decoded.standard = module::Standard::sff8636;
  decoded.identifier = 17;
  decoded.description = "QSFP28";
  decoded.connector = 12;
  decoded.connectorName = "MPO 1x12";
  decoded.vendor = {"ACME", std::nullopt, "QX-1", "A", "S1", "240115"};
  decoded.wavelengthNm = 850.0;
  decoded.nominalBitRateMbd = 25750;
  decoded.checksums = {{"base", true}, {"extended", false}};
  decoded.diagnostics = module::Diagnostics{41.5, 3.47, {{6.1, 0.5, 0.4, -3.01, -3.98}, {6.2, 0.55, {}, -2.6, {}}}};
  module::Thresholds thresholds;
  thresholds.temperatureC = module::Limits{75, -5, 70, 0};
  thresholds.supplyV = module::Limits{3.63, 2.97, 3.465, 3.135};
  decoded.thresholds = thresholds;
  module::Flags flags{module::FlagSet{}, module::FlagSet{false, false, true, false}, {}};
  flags.lanes = {{module::FlagSet{false, true, false, true}, {}, {}}, {}};
  decoded.flags = flags;
  decoded.laneStatus = {{{}, {}, {}, false, {}, {}}, {{}, {}, {}, true, {}, {}}};
  return decoded;
}

const module::Module kDecoded = decodedModule();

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
  EXPECT_EQ(lineStartingWith(report, "Checksums"), "Checksums         FAILED: extended");
  EXPECT_EQ(lineStartingWith(report, "Connector"), "Connector         0x0C (MPO 1x12)");
  EXPECT_EQ(lineStartingWith(report, "Diagnostics"),
            "Diagnostics         Module       Lane 1  Lane 2  Low alarm  Low warn  High warn  High alarm");
  EXPECT_EQ(lineStartingWith(report, "Supply (V)"),
            "Supply (V)       3.4700 HW                          2.9700    3.1350     3.4650      3.6300");
  EXPECT_EQ(lineStartingWith(report, "TX bias (mA)"),
            "TX bias (mA)                6.100 LA LW   6.200          -         -          -           -");
  EXPECT_EQ(lineStartingWith(report, "RX power (mW)"),
            "RX power (mW)                    0.4000       -          -         -          -           -");
  EXPECT_EQ(lineStartingWith(report, "RX power (dBm)"),
            "RX power (dBm)                    -3.98       -          -         -          -           -");
  EXPECT_EQ(lineStartingWith(report, "RX LOS"), "RX LOS           no     yes");
  EXPECT_EQ(lineStartingWith(report, "TX fault"), "");
  EXPECT_NE(report.find("Flags set: LA low alarm"), std::string::npos);
  EXPECT_EQ(moduleDecodeError(module::Decoded(kDecoded)), "");
}

TEST(ModuleReport, TheFlagLegendOnlyWhenAFlagIsSet) {
  module::Module quiet = kDecoded;
  quiet.flags = module::Flags{module::FlagSet{}, module::FlagSet{}, {}};
  EXPECT_EQ(moduleReport(quiet).find("Flags set"), std::string::npos);
}

TEST(ModuleReport, DecoderErrorsAndModulesWithoutDiagnostics) {
  EXPECT_EQ(moduleDecodeError(module::DecodeError{"unsupported module type 0x42", 66}), "unsupported module type 0x42");
  module::Module copper = kDecoded;
  copper.diagnostics.reset();
  copper.wavelengthNm.reset();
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
  module::Module withoutDiagnostics = kDecoded;
  withoutDiagnostics.diagnostics.reset();
  EXPECT_EQ(moduleCsvFields(moduleSampleOf(withoutDiagnostics)), ",,");
  EXPECT_EQ(moduleSampleHeader(1), "     Mod C     Mod V     L1 mA  L1 TX mW  L1 RX mW");
  EXPECT_EQ(moduleSampleColumns(sample).size(), moduleSampleHeader(2).size());
  EXPECT_EQ(moduleRows(sample).back(), (TableRow{"Lane 2 RX power", "-", "mW"}));
}

}  // namespace
}  // namespace bravik::cli
