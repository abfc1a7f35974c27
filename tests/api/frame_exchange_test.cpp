// Frame exchange through the exported calls: whole 256-byte requests, the reply a failed read
// leaves, sends on a closed connection and calls from two threads. How each call copes with each
// way a board answers one request is in the fault matrix.
#include <gtest/gtest.h>

#include <thread>

#include "Bravik.h"
#include "bravik_testing/board_test.h"

namespace bravik::test {
namespace {

using FrameExchange = BoardTest;

std::uint16_t readWord(std::uint16_t slot, std::uint16_t reg, std::uint8_t* flag = nullptr) {
  std::uint16_t word = 0xDEAD;
  const std::uint8_t result = AccessBoardRegister(slot, 0, 0, reg, &word);
  if (flag != nullptr) *flag = result;
  return word;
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

TEST_F(FrameExchange, EveryRequestIsExactly256BytesOnTheWire) {
  std::uint16_t word = 0;
  EXPECT_EQ(AccessBoardRegister(kSlot, 0, 0, 1, &word), 1);
  EXPECT_EQ(AccessBoardRegister(kSlot, 1, 0, 1, &word), 1);
  // The board reads in units of 256 bytes: any other size would shift or stall these.
  ASSERT_EQ(board.requestCount(), 2u);
  EXPECT_TRUE(protocol::isRegisterFrame(request(0)));
  EXPECT_TRUE(protocol::isRegisterFrame(request(1)));
  EXPECT_TRUE(protocol::isRegisterWrite(request(1)));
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

// A frame goes out with what the process's latest frame left in the bytes it does not write (a
// read leaves the data word alone), whichever slot composed that frame and whether or not it
// went out: a slot that kept its own copy of the frame it sent last would send stale bytes here.
TEST_F(FrameExchange, AFrameTakesTheBytesTheLatestFrameLeftWhicheverSlotComposedIt) {
  FakeBoard other;
  other.setDefaultAnswer(Answer::reply(registerReply(0)));
  constexpr std::uint16_t kOtherSlot = kSlot + 2;
  ASSERT_EQ(Connect(kOtherSlot, kLoopback, other.port()), 1);
  const auto writeThenRead = [this](std::uint16_t writingSlot, std::uint16_t data) {
    std::uint16_t word = 0x1111;
    EXPECT_EQ(AccessBoardRegister(kSlot, 1, 0, 1, &word), 1);
    word = data;
    static_cast<void>(AccessBoardRegister(writingSlot, 1, 0, 2, &word));
    EXPECT_EQ(AccessBoardRegister(kSlot, 0, 0, 3, &word), 1);
    return protocol::wordAt(request(board.requestCount() - 1), protocol::kDataWordOffset);
  };
  EXPECT_EQ(writeThenRead(kOtherSlot, 0x2222), 0x2222);  // composed and sent on another slot
  EXPECT_EQ(writeThenRead(kSlot + 1, 0x3333), 0x3333);   // composed on an empty slot, never sent
  EXPECT_EQ(writeThenRead(1024, 0x4444), 0x4444);        // composed for an index out of range
  EXPECT_EQ(writeThenRead(kSlot, 0x5555), 0x5555);       // on the same slot
  EXPECT_EQ(Disconnect(kOtherSlot), 1);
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
  for (const auto& request : first.requests()) EXPECT_EQ(protocol::registerNamed(request.bytes), 100);
  for (const auto& request : second.requests()) EXPECT_EQ(protocol::registerNamed(request.bytes), 200);
  EXPECT_EQ(Disconnect(30), 1);
  EXPECT_EQ(Disconnect(31), 1);
}

}  // namespace
}  // namespace bravik::test
