// The nine readings: the register each reads, in the caller's bank, and the value it gives.
#include <gtest/gtest.h>

#include "Bravik.h"
#include "support/board_test.h"

namespace bravik::test {
namespace {

using ReadingFunction = std::uint8_t (*)(std::uint16_t, std::uint8_t, double*);

struct ReadingCase {
  const char* name;
  ReadingFunction function;
  std::uint8_t reg;
  bool isVoltage;
};

const ReadingCase kReadings[] = {
    {"Get_VCC", Get_VCC, 39, true},
    {"Get_VCC1", Get_VCC1, 64, true},
    {"Get_VCCTX", Get_VCCTX, 40, true},
    {"Get_VCCRX", Get_VCCRX, 41, true},
    {"GetCurrent_sens", GetCurrent_sens, 36, false},
    {"GetCurrent_sens_VCC1", GetCurrent_sens_VCC1, 65, false},
    {"GetCurrent_sens_VCCTX", GetCurrent_sens_VCCTX, 37, false},
    {"GetCurrent_sens_VCCRX", GetCurrent_sens_VCCRX, 38, false},
    {"Get_temperature", Get_temperature, 16, false},
};

struct WordCase {
  std::uint16_t word;
  double asVoltage;
  double unscaled;
};

const WordCase kWords[] = {
    {0x0000, 0.0, 0.0},          {0xFFFF, 255.99609375, 65535.0}, {0x8000, 128.0, 32768.0},
    {0x1234, 18.203125, 4660.0}, {0x012C, 1.171875, 300.0},        {0x0180, 1.5, 384.0},
    {0x0C80, 12.5, 3200.0},
};

void PrintTo(const ReadingCase& reading, std::ostream* out) { *out << reading.name; }

class Readings : public BoardTest, public ::testing::WithParamInterface<ReadingCase> {};

TEST_P(Readings, ReadsItsRegisterInTheCallersBankAndConvertsTheWord) {
  const ReadingCase& reading = GetParam();
  for (const std::uint8_t bank : {std::uint8_t{0}, std::uint8_t{3}, std::uint8_t{15}, std::uint8_t{0x13}}) {
    for (const WordCase& c : kWords) {
      SCOPED_TRACE(::testing::Message() << "bank " << int{bank} << " word " << c.word);
      board.script(Answer::reply(registerReply(c.word)));
      double value = -1.0;
      ASSERT_EQ(reading.function(kSlot, bank, &value), 1);
      EXPECT_EQ(value, reading.isVoltage ? c.asVoltage : c.unscaled);
      const RequestBytes sent = lastRequest();
      EXPECT_EQ(sent[0], 0xF0);
      EXPECT_EQ(sent[4], reading.reg);
      EXPECT_EQ(sent[5], (bank & 0x0F) << 3);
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
  EXPECT_EQ(value, reading.isVoltage ? 1.5 : 384.0);
  EXPECT_EQ(reading.function(kSlot, 0, nullptr), 0);
  EXPECT_EQ(board.requestCount(), 1u);
}

INSTANTIATE_TEST_SUITE_P(AllReadings, Readings, ::testing::ValuesIn(kReadings),
                         [](const ::testing::TestParamInfo<ReadingCase>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace bravik::test
