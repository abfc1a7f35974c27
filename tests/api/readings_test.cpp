// The nine readings: the register each reads, in the caller's bank, and the value it gives.
#include <gtest/gtest.h>

#include "Bravik.h"
#include "bravik_testing/board_test.h"
#include "bravik_testing/exported_calls.h"

namespace bravik::test {
namespace {

using ReadingCase = calls::Reading;

// Each reading's register and scale come from the shared table; the values below are written out.
bool isVoltage(const ReadingCase& reading) { return reading.scale != 1.0; }

struct WordCase {
  std::uint16_t word;
  double asVoltage;
  double unscaled;
};

const WordCase kWords[] = {
    {0x0000, 0.0, 0.0},          {0xFFFF, 255.99609375, 65535.0}, {0x8000, 128.0, 32768.0},
    {0x1234, 18.203125, 4660.0}, {0x012C, 1.171875, 300.0},       {0x0180, 1.5, 384.0},
    {0x0C80, 12.5, 3200.0},
};

class Readings : public BoardTest, public ::testing::WithParamInterface<ReadingCase> {};

TEST_P(Readings, ReadsItsRegisterInTheCallersBankAndConvertsTheWord) {
  const ReadingCase& reading = GetParam();
  for (const std::uint8_t bank : {std::uint8_t{0}, std::uint8_t{3}, std::uint8_t{15}, std::uint8_t{0x13}}) {
    for (const WordCase& c : kWords) {
      SCOPED_TRACE(::testing::Message() << "bank " << int{bank} << " word " << c.word);
      board.script(Answer::reply(registerReply(c.word)));
      double value = -1.0;
      ASSERT_EQ(reading.function(kSlot, bank, &value), 1);
      EXPECT_EQ(value, isVoltage(reading) ? c.asVoltage : c.unscaled);
      const RequestBytes sent = lastRequest();
      EXPECT_TRUE(protocol::isRegisterFrame(sent));
      EXPECT_FALSE(protocol::isRegisterWrite(sent));
      EXPECT_EQ(protocol::registerNamed(sent), reading.reg);
      EXPECT_EQ(protocol::bankNamed(sent), bank & 0x0F);
    }
  }
}

TEST_P(Readings, FailedReadStillWritesTheOutputAndNullOutputSendsNothing) {
  const ReadingCase& reading = GetParam();
  board.script(Answer::reply(registerReply(0x0180)));
  double value = 0.0;
  ASSERT_EQ(reading.function(kSlot, 0, &value), 1);
  value = -1.0;
  EXPECT_EQ(reading.function(1024, 0, &value), 0);
  EXPECT_EQ(value, isVoltage(reading) ? 1.5 : 384.0);
  EXPECT_EQ(reading.function(kSlot, 0, nullptr), 0);
  EXPECT_EQ(board.requestCount(), 1u);
}

INSTANTIATE_TEST_SUITE_P(AllReadings, Readings, ::testing::ValuesIn(calls::kReadings),
                         [](const ::testing::TestParamInfo<ReadingCase>& param) {
                           return std::string(param.param.name);
                         });

}  // namespace
}  // namespace bravik::test
