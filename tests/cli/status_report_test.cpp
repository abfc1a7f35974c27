// The status report as JSON and as a table.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "format/status_report.h"

namespace bravik::cli {
namespace {

StatusReport sampleReport() {
  StatusReport report;
  report.board = "127.0.0.1:5025";
  report.slot = 3;
  report.bank = 15;
  report.revision = 0x1000;
  report.readings = {3.296875, 3.28515625, 3.26953125, 3.27734375, 300, 54, 109, 82, 6400};
  report.portSetting = 65535;
  report.network = {"10.1.2.3", "255.255.255.128", "10.1.2.1"};
  return report;
}

TEST(StatusReport, JsonGroupsVoltagesUnscaledReadingsAndNetwork) {
  const auto json = nlohmann::ordered_json::parse(statusJson(sampleReport()));
  EXPECT_EQ(json,
            nlohmann::ordered_json::parse(
                R"({"board": "127.0.0.1:5025", "slot": 3, "bank": 15, "revision": "0x1000", )"
                R"("voltages": {"vcc": 3.296875, "vcc1": 3.28515625, "vcctx": 3.26953125, "vccrx": 3.27734375}, )"
                R"("unscaled": {"current_sense": 300, "vcc1_current": 54, "vcctx_current": 109, "vccrx_current": 82, )"
                R"("temperature": 6400}, "port": 65535, )"
                R"("network": {"address": "10.1.2.3", "mask": "255.255.255.128", "gateway": "10.1.2.1"}})"));
  // Whole numbers stay whole: the unscaled readings are register words.
  EXPECT_TRUE(json["unscaled"]["temperature"].is_number_integer());
}

TEST(StatusReport, JsonEscapesTextFromOutside) {
  StatusReport report = sampleReport();
  report.board = "a\"b\\c";
  report.network.address = "\n";
  const std::string text = statusJson(report);
  EXPECT_NE(text.find(R"("board":"a\"b\\c")"), std::string::npos) << text;
  const auto json = nlohmann::json::parse(text);
  EXPECT_EQ(json["board"], "a\"b\\c");
  EXPECT_EQ(json["network"]["address"], "\n");
}

TEST(StatusReport, TableNamesTheBoardAndAlignsEveryValue) {
  const std::string table = statusTable(sampleReport());
  EXPECT_EQ(table.substr(0, table.find('\n')), "Board 127.0.0.1:5025 (slot 3), bank 15");
  EXPECT_NE(table.find("API revision            0x1000\n"), std::string::npos) << table;
  EXPECT_NE(table.find("VCC                     3.2969  V\n"), std::string::npos) << table;
  EXPECT_NE(table.find("Temperature               6400  0.1 C\n"), std::string::npos) << table;
  EXPECT_NE(table.find("Subnet mask    255.255.255.128\n"), std::string::npos) << table;
}

}  // namespace
}  // namespace bravik::cli
