// The module on the simulated board, as a host reads it through the library's I2C_Read and
// I2C_Write: each kind's memory laid out as its standard says (the expected bytes are worked out
// from the standards here, not taken from the simulator), page select, live readings and flags
// that follow the supply of bank 0, and dumps served as they are.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <numeric>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "Bravik.h"
#include "running_simulator.h"

namespace bravik::board::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint16_t kSlot = 5;
constexpr std::uint8_t kMemory = 0xA0;
constexpr std::uint8_t kDiagnostics = 0xA2;
constexpr std::uint8_t kBankSelect = 126;
constexpr std::uint8_t kPageSelect = 127;
constexpr std::uint8_t kModuleBank = 0;
constexpr std::size_t kPage = 128;

SimulatorOptions servingImage(const std::vector<std::uint8_t>& image) {
  SimulatorOptions options;
  options.moduleImage = image;
  return options;
}

// A board with a module, connected on kSlot.
class ModuleBoard {
 public:
  explicit ModuleBoard(SimulatorOptions options) : simulator_(std::move(options)) {
    EXPECT_EQ(Connect(kSlot, kLoopback, simulator_.port()), 1);
  }
  explicit ModuleBoard(ModuleKind kind) : ModuleBoard(withModule(kind)) {}
  ~ModuleBoard() { Disconnect(kSlot); }
  ModuleBoard(const ModuleBoard&) = delete;
  ModuleBoard& operator=(const ModuleBoard&) = delete;

  static SimulatorOptions withModule(ModuleKind kind) {
    SimulatorOptions options;
    options.module = kind;
    return options;
  }

  static Bytes read(std::uint8_t device, std::uint8_t offset, std::uint8_t count) {
    Bytes bytes(count);
    EXPECT_EQ(I2C_Read(kSlot, offset, device, count, bytes.data(), 1, 1), 1);
    return bytes;
  }
  static std::uint8_t readByte(std::uint8_t device, std::uint8_t offset) { return read(device, offset, 1)[0]; }
  static void write(std::uint8_t device, std::uint8_t offset, std::uint8_t value) {
    EXPECT_EQ(I2C_Write(kSlot, offset, device, &value, 1, 1, 1), 1);
  }
  // All 256 bytes of a device, read as a host reads them: two reads of 128.
  static Bytes readAll(std::uint8_t device) {
    Bytes bytes = read(device, 0, kPage);
    const Bytes upper = read(device, kPage, kPage);
    bytes.insert(bytes.end(), upper.begin(), upper.end());
    return bytes;
  }
  // Bytes 128-255 of device 0xA0 with this page selected (bank first on a banked memory).
  static Bytes upperPage(std::uint8_t page, bool banked) {
    if (banked) write(kMemory, kBankSelect, 0);
    write(kMemory, kPageSelect, page);
    return read(kMemory, kPage, kPage);
  }
  static void setSupply(std::uint16_t millivolts) { EXPECT_EQ(SetPower(kSlot, kModuleBank, millivolts), 1); }

 private:
  RunningSimulator simulator_;
};

Bytes text(std::string_view characters) { return {characters.begin(), characters.end()}; }

std::uint16_t wordAt(const Bytes& bytes, std::size_t offset) {
  return static_cast<std::uint16_t>(bytes.at(offset) << 8 | bytes.at(offset + 1));
}

// The low 8 bits of the sum of bytes first..last.
std::uint8_t sumOf(const Bytes& bytes, std::size_t first, std::size_t last) {
  return static_cast<std::uint8_t>(std::accumulate(bytes.begin() + static_cast<std::ptrdiff_t>(first),
                                                   bytes.begin() + static_cast<std::ptrdiff_t>(last) + 1, 0U) &
                                   0xFFU);
}

struct Field {
  std::size_t offset;  // within the 256 bytes of the device or of lower memory plus the page
  Bytes expected;
};

void expectFields(const Bytes& memory, std::initializer_list<Field> fields) {
  for (const Field& field : fields) {
    SCOPED_TRACE(::testing::Message() << "offset " << field.offset);
    ASSERT_LE(field.offset + field.expected.size(), memory.size());
    EXPECT_EQ(Bytes(memory.begin() + static_cast<std::ptrdiff_t>(field.offset),
                    memory.begin() + static_cast<std::ptrdiff_t>(field.offset + field.expected.size())),
              field.expected);
  }
}

// The thresholds of every simulated module as the standards encode them: high alarm, low
// alarm, high warning, low warning, big-endian words.
const Bytes kTemperatureLimits{0x4B, 0x00, 0xFB, 0x00, 0x46, 0x00, 0x00, 0x00};  // 75, -5, 70, 0 degC in 1/256
const Bytes kSupplyLimits{0x8D, 0xCC, 0x74, 0x04, 0x87, 0x5A, 0x7A, 0x76};       // 3.63, 2.97, 3.465, 3.135 V in 100 uV
const Bytes kTxBiasLimits{0x17, 0x70, 0x03, 0xE8, 0x13, 0x88, 0x05, 0xDC};       // 12, 2, 10, 3 mA in 2 uA
const Bytes kTxPowerLimits{0x31, 0x38, 0x03, 0xE8, 0x27, 0x10, 0x06, 0x40};      // 1.26, 0.1, 1.0, 0.16 mW in 0.1 uW
const Bytes kRxPowerLimits{0x31, 0x38, 0x01, 0x90, 0x27, 0x10, 0x02, 0x8A};      // 1.26, 0.04, 1.0, 0.065 mW
const Bytes kOui{0x02, 0x42, 0x53};

TEST(ModuleMemory, SfpIsSff8472WithInternallyCalibratedDiagnostics) {
  const ModuleBoard board(ModuleKind::sfp);
  const Bytes a0 = ModuleBoard::readAll(kMemory);
  expectFields(a0, {{0, {0x03, 0x04, 0x07}},  // SFP, two-wire ID, LC
                    {3, {0x10}},              // 10GBASE-SR
                    {11, {0x06, 103}},        // 64B/66B, 10.3 GBd
                    {16, {8, 3, 0, 30}},      // OM2 80 m, OM1 30 m, OM3 300 m
                    {20, text("BRAVIK SIM      ")},
                    {37, kOui},
                    {40, text("BSIM-SFP-10G-SR ")},
                    {56, text("A1  ")},
                    {60, {0x03, 0x52}},  // 850 nm
                    {65, {0x1A}},
                    {68, text("SIM-SFP-000123  ")},
                    {84, text("240115  ")},
                    {92, {0x68, 0xF0, 0x08}}});  // diagnostics, internally calibrated, average power; rev 12.3
  EXPECT_EQ(a0[63], sumOf(a0, 0, 62)) << "CC_BASE";
  EXPECT_EQ(a0[95], sumOf(a0, 64, 94)) << "CC_EXT";

  const Bytes a2 = ModuleBoard::readAll(kDiagnostics);
  expectFields(a2, {{0, kTemperatureLimits},
                    {8, kSupplyLimits},
                    {16, kTxBiasLimits},
                    {24, kTxPowerLimits},
                    {32, kRxPowerLimits},
                    {56, Bytes(20, 0)},  // receive-power polynomial: not used by an internally calibrated module
                    {76, {0x01, 0x00, 0, 0, 0x01, 0x00, 0, 0, 0x01, 0x00, 0, 0, 0x01, 0x00, 0, 0}}});
  EXPECT_EQ(a2[95], sumOf(a2, 0, 94)) << "CC_DMI";
}

// What an externally calibrated SFP's raw A2h values and thresholds read once its constants are
// applied as SFF-8472 says: slope (unsigned 8.8) times raw plus offset (signed), and for receive
// power the polynomial of big-endian floats Rx_PWR(4) to Rx_PWR(0) at 56-75.
std::vector<double> calibrated(const Bytes& a2, std::size_t address) {
  const auto slope = [&a2](std::size_t at) { return wordAt(a2, at) / 256.0; };
  const auto offset = [&a2](std::size_t at) { return static_cast<std::int16_t>(wordAt(a2, at)); };
  const auto term = [&a2](std::size_t at) {
    const std::uint32_t bits = static_cast<std::uint32_t>(wordAt(a2, at)) << 16 | wordAt(a2, at + 2);
    return static_cast<double>(std::bit_cast<float>(bits));
  };
  const double temperature = static_cast<std::int16_t>(wordAt(a2, address));
  const double rx = wordAt(a2, address + 8);
  double rxPower = 0.0;
  for (std::size_t power = 0; power <= 4; ++power) rxPower += term(72 - 4 * power) * std::pow(rx, power);
  return {slope(84) * temperature + offset(86), slope(88) * wordAt(a2, address + 2) + offset(90),
          slope(76) * wordAt(a2, address + 4) + offset(78), slope(80) * wordAt(a2, address + 6) + offset(82), rxPower};
}

TEST(ModuleMemory, ExternallyCalibratedSfpReadsAsTheInternallyCalibratedOneOnceCalibrated) {
  const auto diagnostics = [](ModuleKind kind) {
    const ModuleBoard board(kind);
    ModuleBoard::setSupply(3300);
    Bytes a2 = ModuleBoard::readAll(kDiagnostics);
    a2.push_back(ModuleBoard::readByte(kMemory, 92));
    return a2;
  };
  const Bytes internal = diagnostics(ModuleKind::sfp);
  const Bytes external = diagnostics(ModuleKind::sfpExternallyCalibrated);
  EXPECT_EQ(external.back(), 0x58) << "diagnostics, externally calibrated, average power";
  EXPECT_EQ(external[95], sumOf(external, 0, 94)) << "CC_DMI";
  EXPECT_NE(Bytes(external.begin() + 96, external.begin() + 106), Bytes(internal.begin() + 96, internal.begin() + 106))
      << "raw counts, not the readings";
  // Live values, then each threshold: temperature (drifting a little between the two boards),
  // supply, bias, tx power, rx power, in the readings' counts.
  const std::vector<double> tolerance{16, 0, 1, 0, 1};
  const std::vector<double> live = calibrated(external, 96);
  EXPECT_NEAR(live[0], static_cast<std::int16_t>(wordAt(internal, 96)), tolerance[0]);
  for (std::size_t index = 1; index < live.size(); ++index) {
    SCOPED_TRACE(::testing::Message() << "reading " << index);
    EXPECT_NEAR(live[index], wordAt(internal, 96 + 2 * index), tolerance[index]);
  }
  for (std::size_t limit = 0; limit < 4; ++limit) {
    // Thresholds stand quantity by quantity: temperature 0-7, supply 8-15, and so on.
    const Bytes words{external[2 * limit],      external[2 * limit + 1],  external[8 + 2 * limit],
                      external[9 + 2 * limit],  external[16 + 2 * limit], external[17 + 2 * limit],
                      external[24 + 2 * limit], external[25 + 2 * limit], external[32 + 2 * limit],
                      external[33 + 2 * limit]};
    Bytes asLive(external);
    std::copy(words.begin(), words.end(), asLive.begin() + 96);
    const std::vector<double> threshold = calibrated(asLive, 96);
    for (std::size_t index = 0; index < threshold.size(); ++index) {
      SCOPED_TRACE(::testing::Message() << "threshold " << limit << " of reading " << index);
      const std::uint16_t expected = wordAt(internal, 8 * index + 2 * limit);
      EXPECT_NEAR(threshold[index], index == 0 ? static_cast<std::int16_t>(expected) : expected, 1.0);
    }
  }
}

TEST(ModuleMemory, Qsfp28IsSff8636WithPages00hTo03h) {
  const ModuleBoard board(ModuleKind::qsfp28);
  const Bytes lower = ModuleBoard::read(kMemory, 0, kPage);
  expectFields(lower, {{0, {0x11, 0x07}}});
  EXPECT_EQ(lower[2] & 0x04, 0) << "paged memory";

  Bytes page0 = lower;
  const Bytes upper0 = ModuleBoard::upperPage(0x00, false);
  page0.insert(page0.end(), upper0.begin(), upper0.end());
  expectFields(page0, {{128, {0x11, 0x0C, 0x0C, 0x80}},  // QSFP28, CDR, MPO 1x12, extended compliance
                       {139, {0x05, 0xFF}},              // 64B/66B, rate in byte 222
                       {143, {35}},                      // OM3 70 m
                       {148, text("BRAVIK SIM      ")},
                       {165, kOui},
                       {168, text("BSIM-QSFP28-SR4 ")},
                       {184, text("A1")},
                       {186, {0x42, 0x68, 0x07, 0xD0, 70}},  // 850 nm, +-10 nm, 70 degC
                       {192, {0x02}},                        // 100GBASE-SR4
                       {195, {0xDA}},                        // pages 01h and 02h present
                       {196, text("SIM-QSFP-000123 ")},
                       {212, text("240115  ")},
                       {220, {0x3C, 0x00, 103}}});  // 25.75 GBd in 250 MBd
  EXPECT_EQ(page0[191], sumOf(page0, 128, 190)) << "CC_BASE";
  EXPECT_EQ(page0[223], sumOf(page0, 192, 222)) << "CC_EXT";

  Bytes page3 = lower;
  const Bytes upper3 = ModuleBoard::upperPage(0x03, false);
  page3.insert(page3.end(), upper3.begin(), upper3.end());
  expectFields(page3, {{128, kTemperatureLimits},
                       {144, kSupplyLimits},
                       {176, kRxPowerLimits},
                       {184, kTxBiasLimits},
                       {192, kTxPowerLimits}});
}

TEST(ModuleMemory, QsfpDdIsCmisWithItsPagesAndEightLanes) {
  const ModuleBoard board(ModuleKind::qsfpDd);
  const Bytes lower = ModuleBoard::read(kMemory, 0, kPage);
  expectFields(lower, {{0, {0x18, 0x50}}, {85, {0x01, 0x11, 0x10, 0x88, 0x01, 0xFF}}});  // 8 host and media lanes
  EXPECT_EQ(lower[2] & 0x80, 0) << "paged memory";
  EXPECT_EQ(lower[3] & 0x0E, 0x06) << "module ready";

  const auto page = [&lower](std::uint8_t number) {
    Bytes bytes = lower;
    const Bytes upper = ModuleBoard::upperPage(number, true);
    bytes.insert(bytes.end(), upper.begin(), upper.end());
    return bytes;
  };
  const Bytes page0 = page(0x00);
  expectFields(page0, {{128, {0x18}},
                       {129, text("BRAVIK SIM      ")},
                       {145, kOui},
                       {148, text("BSIM-QSFPDD-SR8 ")},
                       {164, text("A1")},
                       {166, text("SIM-QDD-000123  ")},
                       {182, text("240115  ")},
                       {201, {4}},
                       {203, {0x28}}});  // MPO 1x16
  EXPECT_EQ(page0[222], sumOf(page0, 128, 221)) << "page 00h checksum";

  const Bytes page1 = page(0x01);
  expectFields(page1, {{134, {50, 35}}, {138, {0x42, 0x68, 0x07, 0xD0}}, {160, {0x07}}});  // 850 nm in 0.05 nm
  EXPECT_EQ(page1[255], sumOf(page1, 130, 254)) << "page 01h checksum";

  const Bytes page2 = page(0x02);
  expectFields(page2, {{128, kTemperatureLimits},
                       {136, kSupplyLimits},
                       {176, kTxPowerLimits},
                       {184, kTxBiasLimits},
                       {192, kRxPowerLimits}});
  EXPECT_EQ(page2[255], sumOf(page2, 128, 254)) << "page 02h checksum";

  ModuleBoard::setSupply(3300);
  const Bytes page11 = page(0x11);
  expectFields(page11, {{128, {0x44, 0x44, 0x44, 0x44}}});  // every lane's data path activated
  for (std::size_t lane = 0; lane < 8; ++lane) {
    SCOPED_TRACE(::testing::Message() << "lane " << lane + 1);
    EXPECT_GT(wordAt(page11, 154 + 2 * lane), 0) << "tx power";
    EXPECT_GT(wordAt(page11, 170 + 2 * lane), 0) << "tx bias";
    EXPECT_GT(wordAt(page11, 186 + 2 * lane), 0) << "rx power";
  }
  EXPECT_NE(wordAt(page11, 154), wordAt(page11, 156)) << "no two lanes alike";
}

TEST(ModuleMemory, PageSelectTakesOnlyPagesTheMemoryHas) {
  {
    const ModuleBoard board(ModuleKind::qsfp28);
    const Bytes page0 = ModuleBoard::upperPage(0x00, false);
    for (const std::uint8_t page : Bytes{0x01, 0x02, 0x03}) {
      SCOPED_TRACE(::testing::Message() << "page " << int{page});
      EXPECT_NE(ModuleBoard::upperPage(page, false), page0);
      EXPECT_EQ(ModuleBoard::readByte(kMemory, kPageSelect), page);
    }
    EXPECT_EQ(ModuleBoard::upperPage(0x11, false), page0) << "a page it lacks gives page 00h";
    EXPECT_EQ(ModuleBoard::readByte(kMemory, kPageSelect), 0) << "and the select reads back 0";
  }
  {
    const ModuleBoard board(ModuleKind::qsfpDd);
    const Bytes page0 = ModuleBoard::upperPage(0x00, true);
    ModuleBoard::write(kMemory, kPageSelect, 0x11);
    ModuleBoard::write(kMemory, kBankSelect, 1);
    EXPECT_EQ(ModuleBoard::readByte(kMemory, kBankSelect), 0) << "bank 0 only";
    EXPECT_EQ(ModuleBoard::readByte(kMemory, kPageSelect), 0x11) << "its page 11h still selected";
    EXPECT_EQ(ModuleBoard::upperPage(0x03, true), page0);
    EXPECT_EQ(ModuleBoard::readByte(kMemory, kPageSelect), 0);
    // A read across byte 127 sees the select byte and then the page.
    ModuleBoard::write(kMemory, kPageSelect, 0x10);
    EXPECT_EQ(ModuleBoard::read(kMemory, kPageSelect, 2), (Bytes{0x10, 0x00}));
  }
  {
    // SFF-8472 memories are flat: byte 127 is a plain byte there.
    const ModuleBoard board(ModuleKind::sfp);
    const Bytes upper = ModuleBoard::read(kDiagnostics, kPage, kPage);
    ModuleBoard::write(kDiagnostics, kPageSelect, 2);
    EXPECT_EQ(ModuleBoard::readByte(kDiagnostics, kPageSelect), 2);
    EXPECT_EQ(ModuleBoard::read(kDiagnostics, kPage, kPage), upper);
  }
}

TEST(ModuleMemory, ComputedBytesIgnoreWritesAndTheRestKeepsThem) {
  const ModuleBoard board(ModuleKind::sfp);
  ModuleBoard::setSupply(3300);
  const Bytes before = ModuleBoard::read(kDiagnostics, 96, 10);
  for (std::uint8_t offset = 96; offset < 106; ++offset) ModuleBoard::write(kDiagnostics, offset, 0xEE);
  const Bytes after = ModuleBoard::read(kDiagnostics, 96, 10);
  EXPECT_EQ(after[2], before[2]) << "the supply still shows what the module measures";
  EXPECT_NE(after, Bytes(10, 0xEE));
  ModuleBoard::write(kDiagnostics, 0, 0x50);
  EXPECT_EQ(ModuleBoard::readByte(kDiagnostics, 0), 0x50) << "thresholds can be rewritten";
}

// Where each kind keeps its supply reading, its supply flags and its lanes' transmit power.
struct LiveLayout {
  ModuleKind kind;
  std::uint8_t device;
  std::uint8_t supply;
  std::uint8_t supplyFlags;
  std::uint8_t supplyWarnings;  // the byte of the warning flags
  std::uint8_t highAlarm, lowAlarm, highWarning, lowWarning;
  std::size_t lanes;
};

// gtest would otherwise print the parameter's bytes, padding included, which memcheck reports
// as uninitialised.
void PrintTo(const LiveLayout& layout, std::ostream* out) {
  *out << "kind " << static_cast<int>(layout.kind) << ", device " << static_cast<int>(layout.device);
}

class LiveReadings : public ::testing::TestWithParam<LiveLayout> {
 protected:
  // Lane transmit powers, read from where the kind keeps them.
  static std::vector<std::uint16_t> txPowers(const LiveLayout& layout) {
    std::vector<std::uint16_t> powers;
    Bytes bytes;
    std::size_t first = 0;
    if (layout.kind == ModuleKind::sfp) {
      bytes = ModuleBoard::read(kDiagnostics, 0, kPage);
      first = 102;
    } else if (layout.kind == ModuleKind::qsfp28) {
      bytes = ModuleBoard::read(kMemory, 0, kPage);
      first = 50;
    } else {
      bytes = ModuleBoard::read(kMemory, 0, kPage);
      const Bytes upper = ModuleBoard::upperPage(0x11, true);
      bytes.insert(bytes.end(), upper.begin(), upper.end());
      first = 154;
    }
    for (std::size_t lane = 0; lane < layout.lanes; ++lane) powers.push_back(wordAt(bytes, first + 2 * lane));
    return powers;
  }
};

TEST_P(LiveReadings, SupplyFollowsBankZeroAndCrossingAThresholdSetsItsFlags) {
  const LiveLayout& layout = GetParam();
  const ModuleBoard board(layout.kind);
  struct Case {
    std::uint16_t millivolts;
    bool highAlarm, lowAlarm, highWarning, lowWarning;
  };
  const Case cases[] = {
      {3300, false, false, false, false}, {3500, false, false, true, false}, {4000, true, false, true, false},
      {3000, false, false, false, true},  {2900, false, true, false, true},  {0, false, true, false, true},
  };
  ASSERT_EQ(SetPower(kSlot, 1, 3300), 1) << "another bank's supply does not power the module";
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.millivolts << " mV");
    ModuleBoard::setSupply(c.millivolts);
    const Bytes lower = ModuleBoard::read(layout.device, 0, kPage);
    EXPECT_EQ(wordAt(lower, layout.supply), c.millivolts * 10) << "in 100 uV";
    const std::uint8_t flags = lower[layout.supplyFlags];
    const std::uint8_t warnings = lower[layout.supplyWarnings];
    EXPECT_EQ((flags & layout.highAlarm) != 0, c.highAlarm);
    EXPECT_EQ((flags & layout.lowAlarm) != 0, c.lowAlarm);
    EXPECT_EQ((warnings & layout.highWarning) != 0, c.highWarning);
    EXPECT_EQ((warnings & layout.lowWarning) != 0, c.lowWarning);
    const std::vector<std::uint16_t> powers = txPowers(layout);
    for (const std::uint16_t power : powers) {
      if (c.millivolts >= 2900) {
        // Within the warning limits, 0.16 to 1.0 mW.
        EXPECT_GT(power, 1600);
        EXPECT_LT(power, 10000);
      } else {
        EXPECT_EQ(power, 0) << "the lasers are dark without a supply";
      }
    }
  }
}

TEST_P(LiveReadings, TemperatureIsALittleAboveTheBoards) {
  const LiveLayout& layout = GetParam();
  const ModuleBoard board(layout.kind);
  ModuleBoard::setSupply(3300);
  double boardTenths = 0.0;  // register 16, in tenths of a degree
  ASSERT_EQ(Get_temperature(kSlot, kModuleBank, &boardTenths), 1);
  const double boardCelsius = boardTenths / 10.0;
  const std::uint8_t temperature = layout.kind == ModuleKind::sfp ? 96 : (layout.kind == ModuleKind::qsfp28 ? 22 : 14);
  const Bytes word = ModuleBoard::read(layout.device, temperature, 2);
  const double moduleCelsius = static_cast<std::int16_t>(word[0] << 8 | word[1]) / 256.0;
  // The board's reading is in tenths and both drift slowly between the two reads.
  EXPECT_NEAR(moduleCelsius - boardCelsius, 3.0, 0.5);
}

INSTANTIATE_TEST_SUITE_P(
    EachKind, LiveReadings,
    ::testing::Values(LiveLayout{ModuleKind::sfp, kDiagnostics, 98, 112, 116, 0x20, 0x10, 0x20, 0x10, 1},
                      LiveLayout{ModuleKind::qsfp28, kMemory, 26, 7, 7, 0x80, 0x40, 0x20, 0x10, 4},
                      LiveLayout{ModuleKind::qsfpDd, kMemory, 16, 9, 9, 0x10, 0x20, 0x40, 0x80, 8}),
    [](const ::testing::TestParamInfo<LiveLayout>& kind) {
      return std::string(kind.param.kind == ModuleKind::sfp      ? "Sfp"
                         : kind.param.kind == ModuleKind::qsfp28 ? "Qsfp28"
                                                                 : "QsfpDd");
    });

TEST(ModuleMemory, NoModuleAnswersNowhere) {
  const ModuleBoard board(ModuleKind::none);
  EXPECT_EQ(ModuleBoard::read(kMemory, 0, 16), Bytes(16, 0xFF));
  EXPECT_EQ(ModuleBoard::read(kDiagnostics, 0, 16), Bytes(16, 0xFF));
}

// An image whose every byte tells where it stands, paged where its standard pages, with page
// 00h selected.
Bytes patternImage(std::size_t size, std::uint8_t identifier) {
  Bytes image(size);
  for (std::size_t index = 0; index < size; ++index) image[index] = static_cast<std::uint8_t>(index * 7 + index / 256);
  image[0] = identifier;
  image[2] = 0;  // paged (SFF-8636 and CMIS)
  image[kBankSelect] = 0;
  image[kPageSelect] = 0;
  return image;
}

Bytes slice(const Bytes& bytes, std::size_t first, std::size_t count) {
  return {bytes.begin() + static_cast<std::ptrdiff_t>(first),
          bytes.begin() + static_cast<std::ptrdiff_t>(first + count)};
}

// Every layout of docs/modules.md read back over the bus, page by page as the layout orders
// them, gives the image byte for byte.
TEST(ModuleImage, EachLayoutRoundTripsByteForByte) {
  struct Case {
    const char* name;
    Bytes image;
    std::vector<std::uint8_t> pages;  // after 00h, in image order
    bool banked;
  };
  const Case cases[] = {
      {"SFF-8472 A0h", patternImage(256, 0x03), {}, false},
      {"SFF-8636 lower and 00h", patternImage(256, 0x11), {}, false},
      {"SFF-8636 ioctl, 640", patternImage(640, 0x0D), {0x01, 0x02, 0x03}, false},
      {"CMIS lower and 00h", patternImage(256, 0x18), {}, true},
      {"CMIS ioctl, 512", patternImage(512, 0x18), {0x01, 0x02}, true},
      {"CMIS ioctl, 640: page 03h, not 10h", patternImage(640, 0x1E), {0x01, 0x02, 0x03}, true},
      {"CMIS with lane pages, 768", patternImage(768, 0x19), {0x01, 0x02, 0x10, 0x11}, true},
      {"DSFP with lane pages, 768", patternImage(768, 0x1B), {0x01, 0x02, 0x10, 0x11}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ModuleBoard board(servingImage(c.image));
    Bytes readBack = ModuleBoard::read(kMemory, 0, kPage);
    const Bytes page00 = ModuleBoard::read(kMemory, kPage, kPage);
    readBack.insert(readBack.end(), page00.begin(), page00.end());
    for (const std::uint8_t page : c.pages) {
      const Bytes upper = ModuleBoard::upperPage(page, c.banked);
      readBack.insert(readBack.end(), upper.begin(), upper.end());
    }
    EXPECT_EQ(readBack, c.image);
    EXPECT_EQ(ModuleBoard::upperPage(0x00, c.banked), slice(c.image, kPage, kPage)) << "page 00h again";
    EXPECT_EQ(ModuleBoard::read(kDiagnostics, 0, 4), Bytes(4, 0xFF)) << "no diagnostics device";
  }
  // The 640-byte CMIS layout has no page 10h: selecting it does not take.
  const ModuleBoard board(servingImage(patternImage(640, 0x18)));
  EXPECT_EQ(ModuleBoard::upperPage(0x10, true), slice(patternImage(640, 0x18), kPage, kPage));
}

TEST(ModuleImage, Sff8472DiagnosticsAreTheSecondHalfAndAFlatMemoryIgnoresTheSelect) {
  const Bytes image = patternImage(512, 0x03);
  {
    const ModuleBoard board(servingImage(image));
    EXPECT_EQ(ModuleBoard::readAll(kMemory), slice(image, 0, 256));
    EXPECT_EQ(ModuleBoard::readAll(kDiagnostics), slice(image, 256, 256));
  }
  Bytes flat = patternImage(256, 0x11);
  flat[2] = 0x04;  // SFF-8636 Flat_mem
  const ModuleBoard board(servingImage(flat));
  EXPECT_EQ(ModuleBoard::upperPage(0x03, false), slice(flat, kPage, kPage));
  EXPECT_EQ(ModuleBoard::readByte(kMemory, kPageSelect), 0);
}

TEST(ModuleImage, RefusedWithTheReason) {
  struct Case {
    Bytes image;
    std::string_view reason;
  };
  const Case cases[] = {
      {{}, "the module image is empty"},
      {patternImage(256, 0x42),
       "the module image starts with identifier 0x42, none of SFF-8472 (0x02, 0x03), SFF-8636 (0x0C, 0x0D, 0x11) or "
       "CMIS (0x18, 0x19, 0x1B, 0x1E)"},
      {patternImage(300, 0x03), "the module image holds 300 bytes, but SFF-8472 images hold 256 or 512"},
      {patternImage(512, 0x11), "the module image holds 512 bytes, but SFF-8636 images hold 256 or 640"},
      {patternImage(700, 0x18), "the module image holds 700 bytes, but CMIS images hold 256, 512, 640 or 768"},
      {patternImage(128, 0x03), "the module image holds 128 bytes, but SFF-8472 images hold 256 or 512"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    EXPECT_EQ(moduleImageProblem(c.image), c.reason);
    if (!c.image.empty()) {
      EXPECT_THROW(Simulator(servingImage(c.image)), std::invalid_argument);
    }
  }
  EXPECT_EQ(moduleImageProblem(patternImage(768, 0x1E)), "");
}

}  // namespace
}  // namespace bravik::board::test
