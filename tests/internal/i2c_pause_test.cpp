// The pauses of a segmented I2C write, lengthened through the internal hook: a frame after a pause
// comes at least the whole pause later, one without a pause in far less than half of it, however
// busy the machine.
#include <gtest/gtest.h>

#include <vector>

#include "Bravik.h"
#include "i2c/i2c_frame.h"
#include "bravik_testing/board_test.h"

namespace bravik::test {
namespace {

constexpr auto kLongPause = 600ms;

class I2cPause : public BoardTest {
 protected:
  void SetUp() override {
    i2c::setFullSegmentPauseForTesting(kLongPause);
    BoardTest::SetUp();
  }
  void TearDown() override {
    BoardTest::TearDown();
    i2c::setFullSegmentPauseForTesting(i2c::kFullSegmentPause);
  }
};

TEST_F(I2cPause, OnlyFullSegmentsAreFollowedByAPause) {
  struct Case {
    std::size_t count;
    std::vector<bool> pauseAfter;  // per segment
  };
  // A partial segment is always the last; a full last segment still pauses before the next call.
  const Case cases[] = {{63, {false}}, {65, {true, false}}, {128, {true, true}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.count << " bytes");
    const Bytes data(c.count, 0x5A);
    const std::size_t before = board.requestCount();
    ASSERT_EQ(I2C_Write(kSlot, 0, 0x50, data.data(), static_cast<std::uint8_t>(c.count), 0, 0), 1);
    std::uint8_t ignored = 0;
    ASSERT_EQ(I2C_Read(kSlot, 0, 0x50, 1, &ignored, 0, 0), 1);

    const std::vector<Request> all = board.requests();
    ASSERT_EQ(all.size(), before + c.pauseAfter.size() + 1);
    for (std::size_t s = 0; s < c.pauseAfter.size(); ++s) {
      SCOPED_TRACE(::testing::Message() << "segment " << s);
      const auto gap = all[before + s + 1].arrivedAt - all[before + s].arrivedAt;
      if (c.pauseAfter[s]) {
        EXPECT_GE(gap, kLongPause - 1ms) << "no pause";  // the system's sleep may end a millisecond early
      } else {
        EXPECT_LT(gap, kLongPause / 2) << "a pause";
      }
    }
  }
}

}  // namespace
}  // namespace bravik::test
