// Operations of several exchanges whose first or a middle exchange fails: the rest still goes
// out, and the call reports failure. A silent board fails an exchange; the reply wait is
// shortened so that this takes a fraction of a second.
#include <gtest/gtest.h>

#include <numeric>

#include "Bravik.h"
#include "link/exchange.h"
#include "bravik_testing/board_test.h"
#include "bravik_testing/exported_calls.h"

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

bool makesTwoAccesses(calls::Sends sends) {
  return sends == calls::Sends::twoRegisterReads || sends == calls::Sends::twoRegisterWrites ||
         sends == calls::Sends::writeThenRead;
}

TEST_F(PartialFailure, TwoAccessCallsNeedBothAccessesAndAlwaysMakeTheSecond) {
  const Answer ok = Answer::reply(registerReply(0));
  std::size_t tried = 0;
  for (const calls::SlotCall& c : calls::kSlotCalls) {
    if (!makesTwoAccesses(c.sends)) continue;
    SCOPED_TRACE(c.name);
    ++tried;
    calls::Outputs out;
    const std::size_t before = board.requestCount();
    board.script({Answer::silence(), ok});
    EXPECT_EQ(c.call(kSlot, out), 0) << "first access failed";
    board.script({ok, Answer::silence()});
    EXPECT_EQ(c.call(kSlot, out), 0) << "second access failed";
    board.script({ok, ok});
    EXPECT_EQ(c.call(kSlot, out), 1);
    EXPECT_EQ(board.requestCount(), before + 6);
  }
  // The two-word settings and readers, EEPROM and the noise frequency.
  EXPECT_EQ(tried, 9u);
}

TEST_F(PartialFailure, FailedMiddleSegmentOfAnI2cWriteDoesNotStopTheRest) {
  board.script({Answer::reply({0}), Answer::silence(), Answer::reply({0})});
  std::uint8_t data[130];
  std::iota(std::begin(data), std::end(data), std::uint8_t{0});
  EXPECT_EQ(I2C_Write(kSlot, 1, 2, data, 130, 3, 4), 0);
  const auto all = board.requests();
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[2].bytes[protocol::kCountOffset], 2);
  EXPECT_EQ(all[2].bytes[protocol::kClosingOffset], 4);
  EXPECT_EQ(all[2].bytes[protocol::kDataOffset], 128);
}

}  // namespace
}  // namespace bravik::test
