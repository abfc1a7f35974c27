// Frame exchange: whole 256-byte requests, complete replies, stale bytes, closed connections,
// the reply wait and calls from two threads.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "Bravik.h"
#include "support/board_test.h"

namespace bravik::test {
namespace {

using FrameExchange = BoardTest;

std::uint16_t readWord(std::uint16_t slot, std::uint16_t reg, std::uint8_t* flag = nullptr) {
  std::uint16_t word = 0xDEAD;
  const std::uint8_t result = AccessBoardRegister(slot, 0, 0, reg, &word);
  if (flag != nullptr) *flag = result;
  return word;
}

TEST_F(FrameExchange, ReplyInPiecesIsGathered) {
  for (const auto& pieces : std::vector<std::vector<Bytes>>{{{0x00}, {0x34, 0x12}},
                                                            {{0x00, 0x34}, {0x12}},
                                                            {{0x00}, {0x34}, {0x12}}}) {
    board.script(Answer::inPieces(pieces));
    std::uint8_t flag = 0;
    EXPECT_EQ(readWord(kSlot, 1, &flag), 0x1234);
    EXPECT_EQ(flag, 1);
  }
}

TEST_F(FrameExchange, SurplusOfALongReplyIsNotTakenAsTheNextReply) {
  // The surplus comes after the reply, in a piece of its own, so it is still on the way when
  // the read has already returned.
  board.script({Answer::inPieces({registerReply(0x1111), {0xEE, 0xEE, 0xEE}}, 20ms),
                Answer::reply(registerReply(0x2222))});
  EXPECT_EQ(readWord(kSlot, 1), 0x1111);
  ASSERT_TRUE(board.waitUntilIdle());
  std::uint8_t flag = 0;
  EXPECT_EQ(readWord(kSlot, 2, &flag), 0x2222);
  EXPECT_EQ(flag, 1);
}

TEST_F(FrameExchange, ReplyOfManyKilobytesLeavesTheNextExchangeRight) {
  Bytes flood(5000, 0xAB);
  flood[1] = 0x21;
  flood[2] = 0x43;
  board.script({Answer::reply(flood), Answer::reply(registerReply(0x0777))});
  EXPECT_EQ(readWord(kSlot, 1), 0x4321);
  ASSERT_TRUE(board.waitUntilIdle());
  EXPECT_EQ(readWord(kSlot, 2), 0x0777);
}

TEST_F(FrameExchange, ClosedConnectionFailsAndKeepsTheLastReply) {
  board.script({Answer::reply(registerReply(0x0BAD)), Answer::close()});
  EXPECT_EQ(readWord(kSlot, 1), 0x0BAD);
  std::uint8_t flag = 1;
  EXPECT_EQ(readWord(kSlot, 2, &flag), 0x0BAD);
  EXPECT_EQ(flag, 0);
  // Sends on a connection that the board closed: no SIGPIPE, just failures.
  for (int attempt = 0; attempt < 3; ++attempt) {
    std::uint16_t word = 1;
    EXPECT_EQ(AccessBoardRegister(kSlot, 1, 0, 3, &word), 0);
  }
}

TEST_F(FrameExchange, ReplyThenCloseSucceedsOnceThenFails) {
  board.script(Answer::replyThenClose(registerReply(0x0042)));
  std::uint8_t flag = 0;
  EXPECT_EQ(readWord(kSlot, 1, &flag), 0x0042);
  EXPECT_EQ(flag, 1);
  readWord(kSlot, 1, &flag);
  EXPECT_EQ(flag, 0);
}

TEST_F(FrameExchange, SilentBoardFailsWithinTheReplyWait) {
  board.script(Answer::silence());
  const auto start = std::chrono::steady_clock::now();
  std::uint8_t flag = 1;
  readWord(kSlot, 1, &flag);
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(flag, 0);
  // Neither early nor late: the system's own socket time-outs are rounded by a tick early or by
  // as much as an eighth (375 ms) late, so this shows that the wait keeps its deadline. The upper
  // bound lies half way to that, leaving a busy machine that long to wake the caller.
  EXPECT_GE(waited, 3000ms);
  EXPECT_LT(waited, 3000ms + 3000ms / 16);
  // The slot is still usable for the next request.
  board.script(Answer::reply(registerReply(0x0101)));
  EXPECT_EQ(readWord(kSlot, 1, &flag), 0x0101);
  EXPECT_EQ(flag, 1);
}

TEST_F(FrameExchange, EveryRequestIsExactly256BytesOnTheWire) {
  std::uint16_t word = 0;
  EXPECT_EQ(AccessBoardRegister(kSlot, 0, 0, 1, &word), 1);
  EXPECT_EQ(AccessBoardRegister(kSlot, 1, 0, 1, &word), 1);
  // The board reads in units of 256 bytes: any other size would shift or stall these.
  ASSERT_EQ(board.requestCount(), 2u);
  EXPECT_EQ(request(0)[0], 0xF0);
  EXPECT_EQ(request(1)[0], 0xF0);
  EXPECT_EQ(request(1)[5] & 0x80, 0x80);
}

TEST_F(FrameExchange, IndexOutOfRangeAndEmptySlotSendNothing) {
  std::uint16_t word = 0;
  EXPECT_EQ(AccessBoardRegister(1024, 0, 0, 1, &word), 0);
  EXPECT_EQ(AccessBoardRegister(65535, 1, 0, 1, &word), 0);
  EXPECT_EQ(AccessBoardRegister(kSlot + 1, 0, 0, 1, &word), 0);
  ASSERT_EQ(Disconnect(kSlot), 1);
  EXPECT_EQ(AccessBoardRegister(kSlot, 0, 0, 1, &word), 0);
  EXPECT_EQ(board.requestCount(), 0u);
}

// Two threads on two slots and two boards: each must get its own board's words, which a shared
// request frame or response area without its lock would mix up.
TEST(FrameExchangeThreads, CallsOnSeparateSlotsDoNotCorruptEachOther) {
  FakeBoard first;
  FakeBoard second;
  first.setDefaultAnswer(Answer::reply(registerReply(0x1111)));
  second.setDefaultAnswer(Answer::reply(registerReply(0x2222)));
  ASSERT_EQ(Connect(30, kLoopback, first.port()), 1);
  ASSERT_EQ(Connect(31, kLoopback, second.port()), 1);

  constexpr int kRounds = 300;
  auto hammer = [](std::uint16_t slot, std::uint16_t reg, std::uint16_t expected, int* wrong) {
    for (int round = 0; round < kRounds; ++round) {
      std::uint16_t word = 0;
      if (AccessBoardRegister(slot, 0, 0, reg, &word) != 1 || word != expected) ++*wrong;
    }
  };
  int wrongFirst = 0;
  int wrongSecond = 0;
  std::thread a(hammer, std::uint16_t{30}, std::uint16_t{100}, std::uint16_t{0x1111}, &wrongFirst);
  std::thread b(hammer, std::uint16_t{31}, std::uint16_t{200}, std::uint16_t{0x2222}, &wrongSecond);
  a.join();
  b.join();
  EXPECT_EQ(wrongFirst, 0);
  EXPECT_EQ(wrongSecond, 0);
  for (const auto& request : first.requests()) EXPECT_EQ(request.bytes[4], 100);
  for (const auto& request : second.requests()) EXPECT_EQ(request.bytes[4], 200);
  EXPECT_EQ(Disconnect(30), 1);
  EXPECT_EQ(Disconnect(31), 1);
}

}  // namespace
}  // namespace bravik::test
