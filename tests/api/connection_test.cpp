// Connection slots: Connect, Disconnect and what an empty slot gives.
#include <gtest/gtest.h>

#include "Bravik.h"
#include "bravik_testing/board_test.h"
#include "bravik_testing/fake_board.h"

namespace bravik::test {
namespace {

TEST(ConnectionSlots, IndexOutOfRangeIsRefusedByBothCalls) {
  FakeBoard board;
  for (const std::uint16_t index : {std::uint16_t{1024}, std::uint16_t{65535}}) {
    SCOPED_TRACE(index);
    EXPECT_EQ(Connect(index, kLoopback, board.port()), 0);
    EXPECT_EQ(Disconnect(index), 0);
  }
  EXPECT_EQ(board.connectionCount(), 0u);
}

TEST(ConnectionSlots, HighestIndexConnectsAndDisconnects) {
  FakeBoard board;
  ASSERT_EQ(Connect(1023, kLoopback, board.port()), 1);
  EXPECT_TRUE(board.waitForConnections(1));
  EXPECT_EQ(Disconnect(1023), 1);
  EXPECT_TRUE(board.waitForClosedConnections(1));
}

TEST(ConnectionSlots, DisconnectOfAnEmptySlotGivesZero) { EXPECT_EQ(Disconnect(11), 0); }

TEST(ConnectionSlots, SecondDisconnectGivesZero) {
  FakeBoard board;
  ASSERT_EQ(Connect(12, kLoopback, board.port()), 1);
  EXPECT_EQ(Disconnect(12), 1);
  EXPECT_EQ(Disconnect(12), 0);
}

TEST(ConnectionSlots, RefusedConnectionLeavesAnOpenSocketForDisconnect) {
  const RefusingPort refusing;
  EXPECT_EQ(Connect(13, kLoopback, refusing.port()), 0);
  std::uint16_t word = 0;
  EXPECT_EQ(AccessBoardRegister(13, 0, 0, 1, &word), 0);
  EXPECT_EQ(Disconnect(13), 1);
  EXPECT_EQ(Disconnect(13), 0);
}

TEST(ConnectionSlots, NullAddressTextGivesZeroAndLeavesTheSlotAlone) {
  FakeBoard board;
  EXPECT_EQ(Connect(15, nullptr, board.port()), 0);
  EXPECT_EQ(Disconnect(15), 0);
  EXPECT_EQ(board.connectionCount(), 0u);
}

TEST(ConnectionSlots, ConnectAgainKeepsTheFirstConnectionOpen) {
  FakeBoard board;
  ASSERT_EQ(Connect(16, kLoopback, board.port()), 1);
  ASSERT_EQ(Connect(16, kLoopback, board.port()), 1);
  ASSERT_TRUE(board.waitForConnections(2));

  std::uint16_t word = 0;
  EXPECT_EQ(AccessBoardRegister(16, 0, 0, 1, &word), 1);
  EXPECT_EQ(board.requests().back().connection, 1u);

  EXPECT_EQ(Disconnect(16), 1);
  EXPECT_TRUE(board.waitForClosedConnections(1));
  EXPECT_FALSE(board.waitForClosedConnections(2, 100ms));
}

TEST(ConnectionSlots, TwoSlotsOnOneBoardHaveTheirOwnConnections) {
  FakeBoard board;
  ASSERT_EQ(Connect(17, kLoopback, board.port()), 1);
  ASSERT_TRUE(board.waitForConnections(1));
  ASSERT_EQ(Connect(18, kLoopback, board.port()), 1);
  ASSERT_TRUE(board.waitForConnections(2));

  std::uint16_t word = 0;
  EXPECT_EQ(AccessBoardRegister(18, 0, 0, 1, &word), 1);
  EXPECT_EQ(AccessBoardRegister(17, 0, 0, 1, &word), 1);
  const auto requests = board.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].connection, 1u);
  EXPECT_EQ(requests[1].connection, 0u);
  EXPECT_EQ(Disconnect(17), 1);
  EXPECT_EQ(Disconnect(18), 1);
}

TEST(ConnectionSlots, DisconnectedSlotStaysEmptyWhenAnotherSlotReusesTheSocket) {
  FakeBoard board;
  ASSERT_EQ(Connect(19, kLoopback, board.port()), 1);
  ASSERT_EQ(Disconnect(19), 1);
  // The system may hand the same socket number to the next connection.
  ASSERT_EQ(Connect(20, kLoopback, board.port()), 1);
  ASSERT_TRUE(board.waitForConnections(2));

  std::uint16_t word = 0;
  EXPECT_EQ(AccessBoardRegister(19, 0, 0, 1, &word), 0);
  EXPECT_EQ(board.requestCount(), 0u);
  EXPECT_EQ(Disconnect(20), 1);
}

}  // namespace
}  // namespace bravik::test
