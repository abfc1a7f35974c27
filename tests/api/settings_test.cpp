// Board settings, the interface revision and EEPROM bytes: the writes on the wire and the
// values that come back.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "Bravik.h"
#include "bravik_version.h"
#include "bravik_testing/board_test.h"

namespace bravik::test {
namespace {

using Settings = BoardTest;
namespace reg = protocol::reg;

struct Write {
  std::uint8_t reg;
  std::uint16_t word;
};

// The register writes that the board received, in order from request `from` on, all in `bank`.
std::vector<Write> writesIn(const FakeBoard& board, std::uint8_t bank, std::size_t from = 0) {
  std::vector<Write> writes;
  const std::vector<Request> requests = board.requests();
  for (std::size_t number = from; number < requests.size(); ++number) {
    const Request& request = requests[number];
    const auto& b = request.bytes;
    EXPECT_TRUE(protocol::isRegisterFrame(b));
    EXPECT_TRUE(protocol::isRegisterWrite(b)) << "not a write";
    EXPECT_EQ(protocol::bankNamed(b), bank);
    writes.push_back(
        {static_cast<std::uint8_t>(protocol::registerNamed(b)), protocol::wordAt(b, protocol::kDataWordOffset)});
  }
  return writes;
}

void expectWrites(const FakeBoard& board, std::uint8_t bank, const std::vector<Write>& expected, std::size_t from = 0) {
  const std::vector<Write> actual = writesIn(board, bank, from);
  ASSERT_EQ(actual.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(actual[i].reg, expected[i].reg) << "write " << i;
    EXPECT_EQ(actual[i].word, expected[i].word) << "write " << i;
  }
}

TEST(InterfaceRevision, IsReportedWithoutAnyConnection) { EXPECT_EQ(GetAPIRev(), kInterfaceRevision); }

struct SingleWrite {
  const char* name;
  std::uint8_t (*call)(std::uint16_t, std::uint8_t);
  Write expected;
};

const SingleWrite kSingleWrites[] = {
    {"SetPort", [](std::uint16_t s, std::uint8_t b) { return SetPort(s, b, 0xBEEF); }, {reg::kPortSetting, 0xBEEF}},
    {"SetPower", [](std::uint16_t s, std::uint8_t b) { return SetPower(s, b, 0x0100); }, {reg::kModuleSupply, 0x0100}},
    {"Set_Module_VCC 256.0",
     [](std::uint16_t s, std::uint8_t b) { return Set_Module_VCC(s, b, 256.0F); },
     {reg::kModuleSupply, 0x0100}},
    {"Set_Module_VCC 5.0",
     [](std::uint16_t s, std::uint8_t b) { return Set_Module_VCC(s, b, 5.0F); },
     {reg::kModuleSupply, 5}},
    {"Set_VCC_noise_amplitude",
     [](std::uint16_t s, std::uint8_t b) { return Set_VCC_noise_amplitude(s, b, 0x1234); },
     {reg::kVccNoiseAmplitude, 0x1234}},
};

TEST_F(Settings, SingleWritesSendTheirWordToTheirRegister) {
  for (const SingleWrite& write : kSingleWrites) {
    SCOPED_TRACE(write.name);
    const std::size_t before = board.requestCount();
    EXPECT_EQ(write.call(kSlot, 0x13), 1);
    expectWrites(board, 3, {write.expected}, before);
  }
}

TEST_F(Settings, ModuleSupplyFromAFloatIsTruncatedToItsLow16Bits) {
  struct Case {
    float volts;
    std::uint16_t word;
  };
  const Case cases[] = {
      {3.9F, 3},
      {-0.9F, 0},
      {-1.0F, 0xFFFF},
      {-1.5F, 0xFFFF},
      {65536.0F, 0},
      {65535.9F, 0xFFFF},
      {70000.0F, 70000 - 65536},
      {std::numeric_limits<float>::quiet_NaN(), 0},
      {std::numeric_limits<float>::infinity(), 0},
      {-std::numeric_limits<float>::infinity(), 0},
      {3.0e9F, 0},
      {-3.0e9F, 0},
      {-2147483648.0F, 0},
      {2147483520.0F, 0xFF80},
  };
  std::vector<Write> expected;
  for (const Case& c : cases) {
    EXPECT_EQ(Set_Module_VCC(kSlot, 0, c.volts), 1);
    expected.push_back({reg::kModuleSupply, c.word});
  }
  expectWrites(board, 0, expected);
}

TEST_F(Settings, NoiseFrequencyIsWrittenHighHalfFirst) {
  EXPECT_EQ(Set_VCC_noise_frequency(kSlot, 2, 100000), 1);
  EXPECT_EQ(Set_VCC_noise_frequency(kSlot, 2, 4294901760U), 1);
  expectWrites(board, 2,
               {{reg::kVccNoiseFrequencyHigh, 0x0001},
                {reg::kVccNoiseFrequencyLow, 0x86A0},
                {reg::kVccNoiseFrequencyHigh, 0xFFFF},
                {reg::kVccNoiseFrequencyLow, 0x0000}});
}

TEST_F(Settings, GetPortReturnsAll16Bits) {
  board.script(Answer::reply({0x00, 0xEF, 0xBE}));
  std::uint16_t port = 0;
  EXPECT_EQ(GetPort(kSlot, 4, &port), 1);
  EXPECT_EQ(port, 0xBEEF);
  const RequestBytes sent = lastRequest();
  EXPECT_EQ(sent[4], 2);
  EXPECT_EQ(sent[5], 4 << 3);
}

TEST_F(Settings, EepromWriteSendsAddressThenByte) {
  EXPECT_EQ(EEPROM_Write(kSlot, 1, 300, 0xAB), 1);
  expectWrites(board, 1, {{reg::kEepromAddress, 300}, {reg::kEepromData, 0x00AB}});
  EXPECT_EQ(request(0)[6], 0x2C);
  EXPECT_EQ(request(0)[7], 0x01);
}

TEST_F(Settings, EepromReadWritesTheAddressThenKeepsTheLowByteOfTheData) {
  board.script({Answer::reply({0x00}), Answer::reply({0x00, 0xAB, 0x12})});
  std::uint8_t byte = 0;
  EXPECT_EQ(EEPROM_Read(kSlot, 1, 0x0203, &byte), 1);
  EXPECT_EQ(byte, 0xAB);
  ASSERT_EQ(board.requestCount(), 2u);
  EXPECT_EQ(request(0)[4], 10);
  EXPECT_EQ(request(0)[5], 0x88);  // write, bank 1
  EXPECT_EQ(request(0)[6], 0x03);
  EXPECT_EQ(request(0)[7], 0x02);
  EXPECT_EQ(request(1)[4], 11);
  EXPECT_EQ(request(1)[5], 0x08);  // read, bank 1
}

TEST_F(Settings, NullOutputsGiveZeroAndSendNothing) {
  EXPECT_EQ(GetPort(kSlot, 0, nullptr), 0);
  EXPECT_EQ(EEPROM_Read(kSlot, 0, 1, nullptr), 0);
  EXPECT_EQ(board.requestCount(), 0u);
}

TEST_F(Settings, WritesOnAnEmptySlotGiveZero) {
  EXPECT_EQ(SetPort(kSlot + 1, 0, 1), 0);
  EXPECT_EQ(Set_VCC_noise_frequency(kSlot + 1, 0, 1), 0);
  EXPECT_EQ(EEPROM_Write(1024, 0, 1, 1), 0);
  std::uint8_t byte = 0x77;
  EXPECT_EQ(EEPROM_Read(kSlot + 1, 0, 1, &byte), 0);
  EXPECT_EQ(board.requestCount(), 0u);
}

}  // namespace
}  // namespace bravik::test
