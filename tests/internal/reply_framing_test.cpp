// What a connection learns of its board's reply sizes, exchange by exchange.
#include <gtest/gtest.h>

#include "link/reply_framing.h"

namespace bravik::link {
namespace {

constexpr ReplyShape kRegisterRead{ReplyKind::registerRead, 3, 3};
constexpr ReplyShape kRegisterWrite{ReplyKind::registerWrite, 1, 3};
constexpr ReplyShape i2cWrite(std::size_t count) { return {ReplyKind::i2cWrite, 1, count}; }
constexpr ReplyShape i2cRead(std::size_t count) { return {ReplyKind::i2cRead, count, count}; }

TEST(ReplyExpectations, AtFirstEveryReplyIsAsLongAsItsFrameKindGives) {
  const ReplyExpectations fresh;
  EXPECT_EQ(fresh.expectedBytes(kRegisterRead), 3u);
  EXPECT_EQ(fresh.expectedBytes(kRegisterWrite), 3u);
  EXPECT_EQ(fresh.expectedBytes(i2cWrite(64)), 64u);
  EXPECT_EQ(fresh.expectedBytes(i2cRead(16)), 16u);
}

TEST(ReplyExpectations, ShorterRepliesTeachTheSmallerSizeOnlyWhenTheBoardKeepsToThem) {
  ReplyExpectations expectations;
  // One short reply, then a whole one: a piece that came late, nothing learned.
  expectations.exchangeEnded(kRegisterWrite, 1, true);
  expectations.exchangeEnded(kRegisterWrite, 3, true);
  expectations.exchangeEnded(kRegisterWrite, 1, true);
  expectations.exchangeEnded(kRegisterWrite, 1, true);
  EXPECT_EQ(expectations.expectedBytes(kRegisterWrite), 3u);
  expectations.exchangeEnded(kRegisterWrite, 1, true);
  EXPECT_EQ(expectations.expectedBytes(kRegisterWrite), 1u);
  // Each kind learns on its own.
  EXPECT_EQ(expectations.expectedBytes(kRegisterRead), 3u);
  // An I2C board that acknowledges every segment with one byte, whatever its length.
  for (int segment = 0; segment < 3; ++segment) expectations.exchangeEnded(i2cWrite(64), 1, true);
  EXPECT_EQ(expectations.expectedBytes(i2cWrite(64)), 1u);
  EXPECT_EQ(expectations.expectedBytes(i2cWrite(10)), 1u);
}

TEST(ReplyExpectations, ALongerReplyRaisesTheSizeAtOnce) {
  ReplyExpectations expectations;
  for (int reply = 0; reply < 3; ++reply) expectations.exchangeEnded(kRegisterWrite, 1, true);
  expectations.exchangeEnded(kRegisterWrite, 3, true);
  EXPECT_EQ(expectations.expectedBytes(kRegisterWrite), 3u);
  expectations.exchangeEnded(kRegisterRead, 8, true);
  EXPECT_EQ(expectations.expectedBytes(kRegisterRead), 8u);
  // Never fewer than an exchange needs.
  for (int reply = 0; reply < 3; ++reply) expectations.exchangeEnded(i2cRead(2), 1, true);
  EXPECT_EQ(expectations.expectedBytes(i2cRead(32)), 32u);
}

TEST(ReplyExpectations, LateBytesBeforeTheNextRequestCountForTheReplyTheyEnd) {
  ReplyExpectations expectations;
  // A write reply whose tail came later than the settle time: the board's size is 3 after all.
  for (int reply = 0; reply < 3; ++reply) {
    expectations.exchangeEnded(kRegisterWrite, 1, true);
    expectations.lateBytesDiscarded(2);
  }
  EXPECT_EQ(expectations.expectedBytes(kRegisterWrite), 3u);
  // A read reply whose tail came late: it is longer.
  expectations.exchangeEnded(kRegisterRead, 3, true);
  expectations.lateBytesDiscarded(4);
  EXPECT_EQ(expectations.expectedBytes(kRegisterRead), 7u);
  // After a failed exchange, bytes waiting are the late reply, which says nothing of the size.
  expectations.exchangeEnded(kRegisterRead, 0, false);
  expectations.lateBytesDiscarded(100);
  EXPECT_EQ(expectations.expectedBytes(kRegisterRead), 7u);
}

TEST(ReplyExpectations, AFailedExchangeTeachesNothing) {
  ReplyExpectations expectations;
  for (int reply = 0; reply < 5; ++reply) expectations.exchangeEnded(kRegisterWrite, 0, false);
  EXPECT_EQ(expectations.expectedBytes(kRegisterWrite), 3u);
}

}  // namespace
}  // namespace bravik::link
