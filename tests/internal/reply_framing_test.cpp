// What a connection learns of its board's reply sizes, exchange by exchange, and what a reply
// that does not fit them does.
#include <gtest/gtest.h>

#include "link/reply_framing.h"

namespace bravik::link {
namespace {

constexpr ReplyShape kRegisterRead{ReplyKind::registerRead, 3, 3};
constexpr ReplyShape kRegisterWrite{ReplyKind::registerWrite, 1, 3};
constexpr ReplyShape i2cWrite(std::size_t count) { return {ReplyKind::i2cWrite, 1, count, count}; }
constexpr ReplyShape i2cRead(std::size_t count) { return {ReplyKind::i2cRead, count, count, count}; }

// One exchange of `shape` whose reply brought `received` bytes after the owed ones.
bool exchange(ReplyExpectations& expectations, const ReplyShape& shape, std::size_t received, bool complete = true) {
  const ReplyTarget target = expectations.targetFor(shape);
  return expectations.exchangeEnded(target, GatheredReply{received, complete});
}

TEST(ReplyExpectations, AtFirstEveryReplyIsAsLongAsItsFrameKindGivesAndNoSizeIsKnown) {
  const ReplyExpectations fresh;
  for (const ReplyShape& shape : {kRegisterRead, kRegisterWrite, i2cWrite(64), i2cRead(16)}) {
    const ReplyTarget target = fresh.targetFor(shape);
    EXPECT_EQ(target.expected, shape.frameSize);
    EXPECT_FALSE(target.known);
  }
}

TEST(ReplyExpectations, TheFirstReplyOfEachKindAndCountShowsItsSize) {
  ReplyExpectations expectations;
  EXPECT_TRUE(exchange(expectations, kRegisterWrite, 1));
  EXPECT_TRUE(exchange(expectations, kRegisterRead, 8));
  // I2C sizes go by the transfer's count: replies of count + 1, and segments answered by 1 byte.
  EXPECT_TRUE(exchange(expectations, i2cRead(128), 129));
  EXPECT_TRUE(exchange(expectations, i2cRead(1), 2));
  EXPECT_TRUE(exchange(expectations, i2cWrite(8), 1));
  EXPECT_TRUE(exchange(expectations, i2cWrite(1), 1));
  const struct {
    ReplyShape shape;
    std::size_t size;
  } shown[] = {{kRegisterWrite, 1}, {kRegisterRead, 8}, {i2cRead(128), 129},
               {i2cRead(1), 2},     {i2cWrite(8), 1},   {i2cWrite(1), 1}};
  for (const auto& entry : shown) {
    const ReplyTarget target = expectations.targetFor(entry.shape);
    EXPECT_TRUE(target.known);
    EXPECT_EQ(target.expected, std::max(entry.size, entry.shape.needed));
  }
  // Alternating counts keep their sizes: nothing flips.
  for (int round = 0; round < 3; ++round) {
    EXPECT_TRUE(exchange(expectations, i2cRead(128), 129));
    EXPECT_TRUE(exchange(expectations, i2cRead(1), 2));
    EXPECT_TRUE(exchange(expectations, i2cWrite(8), 1));
    EXPECT_TRUE(exchange(expectations, i2cWrite(1), 1));
  }
  EXPECT_EQ(expectations.targetFor(i2cRead(2)).known, false) << "another count is not known";
}

TEST(ReplyExpectations, AShortReplyOfAKnownSizeFailsAndItsTailIsOwed) {
  ReplyExpectations expectations;
  ASSERT_TRUE(exchange(expectations, kRegisterWrite, 3));
  EXPECT_FALSE(exchange(expectations, kRegisterWrite, 1)) << "a write short of the board's size";
  EXPECT_EQ(expectations.owed(), 2u);
  // The tail came before the next request went out: paid, in step again, nothing learned.
  expectations.lateBytesDiscarded(2);
  EXPECT_EQ(expectations.owed(), 0u);
  EXPECT_TRUE(expectations.targetFor(kRegisterWrite).known);
  EXPECT_EQ(expectations.targetFor(kRegisterWrite).expected, 3u);
  EXPECT_TRUE(exchange(expectations, kRegisterRead, 3));
  // A read that timed out with part of its reply owes the rest too.
  EXPECT_FALSE(exchange(expectations, kRegisterRead, 1, false));
  EXPECT_EQ(expectations.owed(), 2u);
  // The rest never came: the board cut its reply short, and the read's size is in doubt until
  // its next reply, gathered until quiet, shows it anew.
  expectations.owedBytesNeverCame();
  EXPECT_EQ(expectations.owed(), 0u);
  EXPECT_FALSE(expectations.targetFor(kRegisterRead).known);
  EXPECT_TRUE(exchange(expectations, kRegisterRead, 3));
  EXPECT_TRUE(expectations.targetFor(kRegisterRead).known);
}

TEST(ReplyExpectations, ALongerReplyOfAKnownSizeFailsAndPutsTheSizeInDoubt) {
  ReplyExpectations expectations;
  ASSERT_TRUE(exchange(expectations, kRegisterRead, 3));
  EXPECT_FALSE(exchange(expectations, kRegisterRead, 5));
  EXPECT_EQ(expectations.owed(), 0u);
  EXPECT_FALSE(expectations.targetFor(kRegisterRead).known);
  EXPECT_EQ(expectations.targetFor(kRegisterWrite).expected, 3u) << "other kinds keep theirs";
  EXPECT_TRUE(exchange(expectations, kRegisterRead, 5));
  const ReplyTarget target = expectations.targetFor(kRegisterRead);
  EXPECT_TRUE(target.known);
  EXPECT_EQ(target.expected, 5u);
}

TEST(ReplyExpectations, LateBytesBeyondWhatIsOwedPutTheLatestSizeInDoubt) {
  ReplyExpectations expectations;
  ASSERT_TRUE(exchange(expectations, kRegisterRead, 3));
  expectations.lateBytesDiscarded(4);
  EXPECT_FALSE(expectations.targetFor(kRegisterRead).known) << "the next read gathers until the board is quiet";
  EXPECT_TRUE(exchange(expectations, kRegisterRead, 7));
  EXPECT_EQ(expectations.targetFor(kRegisterRead).expected, 7u);
  // Beyond what a short reply owed: that reply was longer.
  EXPECT_FALSE(exchange(expectations, kRegisterRead, 2, false));
  EXPECT_EQ(expectations.owed(), 5u);
  expectations.lateBytesDiscarded(6);
  EXPECT_EQ(expectations.owed(), 0u);
  EXPECT_FALSE(expectations.targetFor(kRegisterRead).known);
  EXPECT_TRUE(exchange(expectations, kRegisterRead, 8));
  // A reply of which nothing came owes nothing: it may never come, and bytes that do say nothing.
  EXPECT_FALSE(exchange(expectations, kRegisterRead, 0, false));
  EXPECT_EQ(expectations.owed(), 0u);
  expectations.lateBytesDiscarded(100);
  const ReplyTarget target = expectations.targetFor(kRegisterRead);
  EXPECT_TRUE(target.known);
  EXPECT_EQ(target.expected, 8u);
}

TEST(ReplyExpectations, AFailedFirstExchangeTeachesNothingAndOwesNothing) {
  ReplyExpectations expectations;
  for (int reply = 0; reply < 3; ++reply) EXPECT_FALSE(exchange(expectations, kRegisterWrite, 0, false));
  EXPECT_FALSE(expectations.targetFor(kRegisterWrite).known);
  EXPECT_EQ(expectations.owed(), 0u);
}

}  // namespace
}  // namespace bravik::link
