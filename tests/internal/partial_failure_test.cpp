// Operations of several exchanges whose first or a middle exchange fails: the rest still goes
// out, and the call reports failure. A silent board fails an exchange; the reply wait is
// shortened so that this takes a fraction of a second.
#include <gtest/gtest.h>

#include <numeric>

#include "Bravik.h"
#include "link/exchange.h"
#include "support/board_test.h"

namespace bravik::test {
namespace {

class PartialFailure : public BoardTest {
 protected:
  void SetUp() override {
    link::setReplyWaitForTesting(300ms);
    BoardTest::SetUp();
  }
  void TearDown() override {
    BoardTest::TearDown();
    link::setReplyWaitForTesting(link::kReplyWait);
  }
};

struct TwoAccessCase {
  const char* name;
  std::uint8_t (*call)(std::uint16_t slot);
};

const TwoAccessCase kTwoAccessCalls[] = {
    {"Set_VCC_noise_frequency", [](std::uint16_t s) { return Set_VCC_noise_frequency(s, 0, 100000); }},
    {"EEPROM_Read",
     [](std::uint16_t s) {
       std::uint8_t byte = 0;
       return EEPROM_Read(s, 0, 7, &byte);
     }},
    {"EEPROM_Write", [](std::uint16_t s) { return EEPROM_Write(s, 0, 7, 1); }},
    {"ChangeIPConfiguration", [](std::uint16_t s) { return ChangeIPConfiguration(s, "10.0.0.2"); }},
    {"SetEthIPMask", [](std::uint16_t s) { return SetEthIPMask(s, "255.255.0.0"); }},
    {"SetEthIPGateway", [](std::uint16_t s) { return SetEthIPGateway(s, "10.0.0.1"); }},
    {"readIPConfiguration",
     [](std::uint16_t s) {
       char text[15];
       return readIPConfiguration(s, text);
     }},
    {"readIPMask",
     [](std::uint16_t s) {
       char text[15];
       return readIPMask(s, text);
     }},
    {"readGateway",
     [](std::uint16_t s) {
       char text[15];
       return readGateway(s, text);
     }},
};

TEST_F(PartialFailure, TwoAccessCallsNeedBothAccessesAndAlwaysMakeTheSecond) {
  const Answer ok = Answer::reply(registerReply(0));
  for (const TwoAccessCase& c : kTwoAccessCalls) {
    SCOPED_TRACE(c.name);
    const std::size_t before = board.requestCount();
    board.script({Answer::silence(), ok});
    EXPECT_EQ(c.call(kSlot), 0) << "first access failed";
    board.script({ok, Answer::silence()});
    EXPECT_EQ(c.call(kSlot), 0) << "second access failed";
    board.script({ok, ok});
    EXPECT_EQ(c.call(kSlot), 1);
    EXPECT_EQ(board.requestCount(), before + 6);
  }
}

TEST_F(PartialFailure, FailedMiddleSegmentOfAnI2cWriteDoesNotStopTheRest) {
  board.script({Answer::reply({0}), Answer::silence(), Answer::reply({0})});
  std::uint8_t data[130];
  std::iota(std::begin(data), std::end(data), std::uint8_t{0});
  EXPECT_EQ(I2C_Write(kSlot, 1, 2, data, 130, 3, 4), 0);
  const auto all = board.requests();
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[2].bytes[3], 2);
  EXPECT_EQ(all[2].bytes[6], 4);
  EXPECT_EQ(all[2].bytes[9], 128);
}

TEST_F(PartialFailure, ShortI2cReadReplyFails) {
  board.script(Answer::reply({1, 2, 3}));
  std::uint8_t buffer[4] = {};
  EXPECT_EQ(I2C_Read(kSlot, 0, 0, 4, buffer, 0, 0), 0);
}

}  // namespace
}  // namespace bravik::test
