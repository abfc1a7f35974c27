// The first frame of a process goes out with zero in every byte that it does not write.
#include <gtest/gtest.h>

#include "Bravik.h"
#include "bravik_testing/board_test.h"

namespace bravik::test {
namespace {

TEST(FirstFrame, BytesThatTheFrameDoesNotWriteAreZero) {
  FakeBoard board;
  ASSERT_EQ(Connect(0, kLoopback, board.port()), 1);
  std::uint16_t word = 0;
  ASSERT_EQ(AccessBoardRegister(0, 0, 1, 39, &word), 1);
  RequestBytes expected{};
  expected[0] = 0xF0;
  expected[4] = 0x27;
  expected[5] = 0x08;
  EXPECT_EQ(board.requests().at(0).bytes, expected);
  EXPECT_EQ(Disconnect(0), 1);
}

}  // namespace
}  // namespace bravik::test
