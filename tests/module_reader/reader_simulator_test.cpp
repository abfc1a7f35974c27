// The module reader against the board simulator, whose module keeps the page select a previous
// host left: the first read after a foreign select is right, a memory that says "paged" but has
// no pages reads as partial, and every module of the shared table of modules gives the table's
// values (the CLI, Python, C# and the exporter read the same table).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "Bravik.h"
#include "BravikModule.h"
#include "bravik_testing/module_images.h"
#include "module_reads_table.h"
#include "running_simulator.h"

namespace bravik::module {
namespace {

using board::test::kLoopback;
using board::test::RunningSimulator;
using Bytes = std::vector<std::uint8_t>;

constexpr std::uint16_t kPreviousHost = 3;
constexpr std::uint16_t kReader = 4;
constexpr std::uint8_t kMemory = 0xA0;
constexpr std::uint16_t kSupplyRegister = 53;

board::SimulatorOptions serving(Bytes image) {
  board::SimulatorOptions options;
  options.moduleImage = std::move(image);
  return options;
}

board::SimulatorOptions withModule(const std::string& name) {
  board::SimulatorOptions options;
  if (name == "sfp") options.module = board::ModuleKind::sfp;
  if (name == "qsfp28") options.module = board::ModuleKind::qsfp28;
  if (name == "qsfp-dd") options.module = board::ModuleKind::qsfpDd;
  return options;
}

// A host that connects, leaves `bytes` at `offset` of device 0xA0 and goes.
void leaveSelected(std::uint16_t port, std::uint8_t offset, const Bytes& bytes) {
  ASSERT_EQ(Connect(kPreviousHost, kLoopback, port), 1);
  EXPECT_EQ(I2C_Write(kPreviousHost, offset, kMemory, bytes.data(), static_cast<std::uint8_t>(bytes.size()), 1, 1), 1);
  Disconnect(kPreviousHost);
}

struct Read {
  std::int32_t result = 99;
  Bytes image;
  Bytes missing;
  bool powered = false;
  std::string message;
  Bytes selectAfter;  // bytes 126-127 once the read is done
};

Read readThroughBoard(std::uint16_t port) {
  Read read;
  EXPECT_EQ(Connect(kReader, kLoopback, port), 1);
  read.image.resize(BravikModule_LargestImage);
  read.missing.resize(BravikModule_MostMissingPages);
  std::uint32_t length = 0;
  std::uint32_t missing = 0;
  std::uint8_t powered = 0;
  char message[256] = {};
  read.result = BravikModule_ReadImage(kReader, kMemory, 0xA2, 0, read.image.data(), BravikModule_LargestImage, &length,
                                       read.missing.data(), &missing, &powered, message, sizeof message);
  read.image.resize(length);
  read.missing.resize(missing);
  read.powered = powered != 0;
  read.message = message;
  read.selectAfter.resize(2);
  EXPECT_EQ(I2C_Read(kReader, 126, kMemory, 2, read.selectAfter.data(), 1, 1), 1);
  Disconnect(kReader);
  return read;
}

Bytes withSelect(Bytes image, std::uint8_t bank, std::uint8_t page, bool banked) {
  if (banked) image[126] = bank;
  image[127] = page;
  return image;
}

TEST(ReaderOnTheSimulator, TheFirstReadAfterAPreviousHostsPageSelectIsTheImageServed) {
  const Bytes qsfp = test::qsfpImage(false);
  const Bytes cmis = test::cmisImage(false);
  const struct {
    const char* name;
    Bytes served;
    std::uint8_t offset;
    Bytes left;  // what the previous host wrote; empty: the capture itself names the page
    bool banked;
  } cases[] = {
      {"SFF-8636 after a write of page 03h", qsfp, 127, {0x03}, false},
      {"CMIS after bank 0, page 11h", cmis, 126, {0x00, 0x11}, true},
      {"CMIS after page 10h alone", cmis, 127, {0x10}, true},
      {"a CMIS capture taken with page 11h selected", withSelect(cmis, 0, 0x11, true), 0, {}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const RunningSimulator simulator(serving(c.served));
    if (!c.left.empty()) leaveSelected(simulator.port(), c.offset, c.left);
    // The simulator keeps what the previous host left, as a module does.
    ASSERT_EQ(Connect(kReader, kLoopback, simulator.port()), 1);
    std::uint8_t selected = 0;
    EXPECT_EQ(I2C_Read(kReader, 127, kMemory, 1, &selected, 1, 1), 1);
    EXPECT_NE(selected, 0);
    Disconnect(kReader);

    const Read read = readThroughBoard(simulator.port());
    EXPECT_EQ(read.result, BravikModule_ReadWhole) << read.message;
    EXPECT_EQ(read.image, withSelect(c.served, 0, 0, c.banked)) << "byte for byte, page 00h's select bytes in";
    EXPECT_EQ(read.selectAfter, (Bytes{c.banked ? std::uint8_t{0} : c.served[126], 0})) << "page 00h restored";
  }
}

TEST(ReaderOnTheSimulator, AMemoryThatSaysPagedButHasNoPagesIsPartialWithItsPagesNamed) {
  Bytes shortQsfp = test::qsfpImage(false);
  shortQsfp.resize(256);
  const RunningSimulator simulator(serving(shortQsfp));
  const Read read = readThroughBoard(simulator.port());
  EXPECT_EQ(read.result, BravikModule_ReadPartial);
  EXPECT_EQ(read.image, shortQsfp);
  EXPECT_EQ(read.missing, (Bytes{0x01, 0x02, 0x03}));
  EXPECT_EQ(read.message, "pages 01h, 02h, 03h missing: device 0xA0 reads back page 00h after selecting page 01h");
}

nlohmann::json decoded(const Bytes& image) {
  std::string text(16384, '\0');
  const std::uint32_t length = BravikModule_Decode(image.data(), static_cast<std::uint32_t>(image.size()), text.data(),
                                                   static_cast<std::uint32_t>(text.size()));
  text.resize(length);
  return nlohmann::json::parse(text);
}

TEST(ReaderOnTheSimulator, EveryModuleOfTheSharedTableGivesItsValues) {
  const auto table = nlohmann::json::parse(kModuleReadsTable);
  for (const auto& entry : table.at("modules")) {
    SCOPED_TRACE(entry.at("name").get<std::string>());
    const RunningSimulator simulator(withModule(entry.at("module")));
    ASSERT_EQ(Connect(kPreviousHost, kLoopback, simulator.port()), 1);
    auto millivolts = entry.at("supply_millivolts").get<std::uint16_t>();
    EXPECT_EQ(AccessBoardRegister(kPreviousHost, 1, 0, kSupplyRegister, &millivolts), 1);
    Disconnect(kPreviousHost);
    if (const auto& left = entry.at("left_selected"); !left.is_null()) {
      leaveSelected(simulator.port(), left.at("offset"), left.at("bytes").get<Bytes>());
    }
    const Read read = readThroughBoard(simulator.port());
    EXPECT_EQ(read.result, entry.at("missing_pages").empty() ? BravikModule_ReadWhole : BravikModule_ReadPartial);
    EXPECT_EQ(read.image.size(), entry.at("image_bytes").get<std::size_t>());
    EXPECT_EQ(read.missing, entry.at("missing_pages").get<Bytes>());
    EXPECT_EQ(read.powered, entry.at("powered").get<bool>());
    EXPECT_EQ(read.selectAfter[1], 0) << "page 00h restored";
    const nlohmann::json module = decoded(read.image);
    EXPECT_EQ(module.at("type"), entry.at("type"));
    EXPECT_EQ(module.at("vendor").at("part_number"), entry.at("part_number"));
    EXPECT_EQ(module.at("vendor").at("serial_number"), entry.at("serial_number"));
    EXPECT_EQ(module.at("lane_count"), entry.at("lane_count"));
    EXPECT_TRUE(module.at("checksums_ok").get<bool>());
    if (!entry.at("supply_v").is_null()) {
      EXPECT_NEAR(module.at("diagnostics").at("supply_v").get<double>(), entry.at("supply_v").get<double>(), 0.05);
    }
  }
}

}  // namespace
}  // namespace bravik::module
