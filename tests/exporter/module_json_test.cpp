// The decoded module as series values: base units, lanes from 1, nothing for a null.
#include <gtest/gtest.h>

#include "module/module_json.h"

namespace bravik::exporter {
namespace {

module::Module twoLaneModule() {
  module::Module decoded;
  decoded.standard = module::Standard::sff8636;
  decoded.identifier = 17;
  decoded.vendor = {"ACME", "00:17:6a", "QSFP-X", "B", "SN123", "240101"};
  decoded.diagnostics = module::Diagnostics{41.5, 3.3, {{6.0, 0.5, 0.4, {}, {}}, {7.5, {}, 0.25, {}, {}}}};
  module::Flags flags{module::FlagSet{true, false, true, false}, module::FlagSet{}, {}};
  flags.lanes = {{module::FlagSet{}, module::FlagSet{}, module::FlagSet{}},
                 {module::FlagSet{}, module::FlagSet{}, module::FlagSet{false, true, false, true}}};
  decoded.flags = flags;
  return decoded;
}

TEST(ModuleReadings, GivesBaseUnitsPerLane) {
  const DecodedModule decoded = readingsFromModule(twoLaneModule());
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

TEST(ModuleReadings, AModuleWithoutDiagnosticsHasItsIdentityAlone) {
  module::Module decoded;
  decoded.vendor = {"V", std::nullopt, "P", "", "S", ""};
  const DecodedModule readings = readingsFromModule(decoded);
  ASSERT_TRUE(std::holds_alternative<ModuleReadings>(readings));
  const auto& module = std::get<ModuleReadings>(readings);
  EXPECT_EQ(module.identity.type, "sff-8472");
  EXPECT_FALSE(module.temperatureCelsius.has_value());
  EXPECT_TRUE(module.lanes.empty());
  EXPECT_TRUE(module.flags.empty());
}

TEST(ModuleReadings, ADecoderErrorGivesTheReason) {
  EXPECT_EQ(std::get<std::string>(readingsFromModule(module::DecodeError{"unsupported module type 0x42", 66})),
            "unsupported module type 0x42");
}

}  // namespace
}  // namespace bravik::exporter
