// The exporter's module source, which reads through the module library's reader, against the
// simulator: every module of the shared table of modules (testing/data/module_reads.json, which
// the CLI, Python, C# and the reader's own tests read too) gives the table's values, an unpowered
// module gives no readings, and a refresh follows the first whole read.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "Bravik.h"
#include "bravik_testing/module_images.h"
#include "module/module_source.h"
#include "module_reads_table.h"
#include "running_simulator.h"

namespace bravik::exporter {
namespace {

using board::test::kLoopback;
using board::test::RunningSimulator;

constexpr std::uint16_t kSlot = 9;
constexpr std::uint16_t kSupplyRegister = 53;
constexpr std::uint8_t kMemory = 0xA0;

board::SimulatorOptions withModule(const std::string& name) {
  board::SimulatorOptions options;
  if (name == "sfp") options.module = board::ModuleKind::sfp;
  if (name == "qsfp28") options.module = board::ModuleKind::qsfp28;
  if (name == "qsfp-dd") options.module = board::ModuleKind::qsfpDd;
  return options;
}

TEST(ModuleSource, EveryModuleOfTheSharedTableGivesItsValues) {
  const auto table = nlohmann::json::parse(module::kModuleReadsTable);
  for (const auto& entry : table.at("modules")) {
    SCOPED_TRACE(entry.at("name").get<std::string>());
    const RunningSimulator simulator(withModule(entry.at("module")));
    ASSERT_EQ(Connect(kSlot, kLoopback, simulator.port()), 1);
    auto millivolts = entry.at("supply_millivolts").get<std::uint16_t>();
    EXPECT_EQ(AccessBoardRegister(kSlot, 1, 0, kSupplyRegister, &millivolts), 1);
    if (const auto& left = entry.at("left_selected"); !left.is_null()) {
      const auto bytes = left.at("bytes").get<std::vector<std::uint8_t>>();
      EXPECT_EQ(
          I2C_Write(kSlot, left.at("offset"), kMemory, bytes.data(), static_cast<std::uint8_t>(bytes.size()), 1, 1), 1);
    }
    ModuleSource source(kSlot);
    for (const char* poll : {"the whole read", "a refresh"}) {
      SCOPED_TRACE(poll);
      const DecodedModule decoded = source.poll();
      ASSERT_TRUE(std::holds_alternative<ModuleReadings>(decoded)) << std::get<std::string>(decoded);
      const auto& readings = std::get<ModuleReadings>(decoded);
      EXPECT_EQ(readings.identity.type, entry.at("type"));
      EXPECT_EQ(readings.identity.partNumber, entry.at("part_number"));
      EXPECT_EQ(readings.identity.serialNumber, entry.at("serial_number"));
      EXPECT_EQ(readings.lanes.size(), entry.at("lane_count").get<std::size_t>());
      if (entry.at("supply_v").is_null()) {
        EXPECT_FALSE(readings.supplyVolts.has_value());
        EXPECT_FALSE(readings.temperatureCelsius.has_value());
        EXPECT_TRUE(readings.flags.empty()) << "no alarm raised";
        for (const LaneReadings& lane : readings.lanes) EXPECT_FALSE(lane.txBiasAmperes.has_value());
        continue;
      }
      ASSERT_TRUE(readings.supplyVolts.has_value());
      EXPECT_NEAR(*readings.supplyVolts, entry.at("supply_v").get<double>(), 0.05);
    }
    std::uint8_t selected = 0xEE;
    EXPECT_EQ(I2C_Read(kSlot, 127, kMemory, 1, &selected, 1, 1), 1);
    EXPECT_EQ(selected, 0) << "page 00h selected again";
    Disconnect(kSlot);
  }
}

TEST(ModuleSource, APartialImageGivesWhatItHoldsAtEveryPoll) {
  // An SFF-8636 memory that says "paged" and holds page 00h alone (a passive copper cable).
  board::SimulatorOptions options;
  options.moduleImage = test::qsfpImage(false);
  options.moduleImage.resize(256);
  const RunningSimulator simulator(options);
  ASSERT_EQ(Connect(kSlot, kLoopback, simulator.port()), 1);
  std::uint16_t millivolts = 3300;
  EXPECT_EQ(AccessBoardRegister(kSlot, 1, 0, kSupplyRegister, &millivolts), 1);
  ModuleSource source(kSlot);
  for (int poll = 0; poll < 2; ++poll) {
    const DecodedModule decoded = source.poll();
    ASSERT_TRUE(std::holds_alternative<ModuleReadings>(decoded)) << std::get<std::string>(decoded);
    EXPECT_EQ(std::get<ModuleReadings>(decoded).identity.type, "sff-8636");
  }
  Disconnect(kSlot);
}

}  // namespace
}  // namespace bravik::exporter
