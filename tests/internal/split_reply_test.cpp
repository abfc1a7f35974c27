// Replies that come in pieces, against the fake board: a write whose reply is longer than the one
// byte it needs, then a read, with every reply cut into 2 or 3 pieces 0 to 10 ms apart. Every
// call gives the board's value or fails; none succeeds with a wrong one. The settle time is
// lengthened through the internal hook, so that a loaded machine that delays a piece cannot pass
// for a board that sent less.
#include <gtest/gtest.h>

#include <array>
#include <functional>

#include "Bravik.h"
#include "link/reply_framing.h"
#include "bravik_testing/board_test.h"

namespace bravik::test {
namespace {

constexpr auto kWideSettle = 300ms;

class SplitReplies : public BoardTest {
 protected:
  void SetUp() override {
    link::setReplySettleForTesting(kWideSettle);
    BoardTest::SetUp();
  }
  void TearDown() override {
    BoardTest::TearDown();
    link::setReplySettleForTesting(link::kReplySettle);
  }
  void reconnect() {
    ASSERT_EQ(Disconnect(kSlot), 1);
    ASSERT_EQ(Connect(kSlot, kLoopback, board.port()), 1);
  }
};

// `pieces` pieces: of `leading` bytes each but the last, which takes the rest, or nearly equal
// ones when `leading` is 0.
std::vector<Bytes> cut(const Bytes& reply, std::size_t pieces, std::size_t leading) {
  std::vector<Bytes> result;
  std::size_t start = 0;
  for (std::size_t piece = 0; piece < pieces; ++piece) {
    const std::size_t left = reply.size() - start;
    const std::size_t size = piece + 1 == pieces ? left
                             : leading != 0      ? leading
                                                 : reply.size() / pieces + (piece < reply.size() % pieces ? 1 : 0);
    result.emplace_back(reply.begin() + static_cast<std::ptrdiff_t>(start),
                        reply.begin() + static_cast<std::ptrdiff_t>(start + size));
    start += size;
  }
  return result;
}

struct CallResult {
  std::uint8_t flag;
  bool right;  // the output is the board's value; meaningful when flag is 1
};

struct SplitCase {
  const char* name;
  std::vector<Bytes> replies;  // to every exchange of the two calls, in order
  std::size_t leadingPieceSize;
  std::function<std::array<CallResult, 2>(std::uint16_t slot)> run;
};

const Bytes kTenBytes{0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9};

std::array<CallResult, 2> registerWriteThenRead(std::uint16_t slot) {
  std::uint16_t word = 0x1234;
  const std::uint8_t written = AccessBoardRegister(slot, 1, 0, 4, &word);
  const std::uint8_t read = AccessBoardRegister(slot, 0, 0, 4, &word);
  return {CallResult{written, true}, CallResult{read, word == 0x4342}};
}

const SplitCase kCases[] = {
    {"register write then read", {{0xF0, 0x34, 0x12}, {0xF0, 0x42, 0x43}}, 0, registerWriteThenRead},
    {"EEPROM write then read",
     {{0xF0, 0x05, 0x00}, {0xF0, 0x99, 0x00}, {0xF0, 0x05, 0x00}, {0xF0, 0x99, 0x00}},
     0,
     [](std::uint16_t slot) {
       const std::uint8_t written = EEPROM_Write(slot, 0, 5, 0x99);
       std::uint8_t byte = 0;
       const std::uint8_t read = EEPROM_Read(slot, 0, 5, &byte);
       return std::array{CallResult{written, true}, CallResult{read, byte == 0x99}};
     }},
    {"I2C write then read",
     {kTenBytes, {0x01, 0x02, 0x03, 0x04}},
     0,
     [](std::uint16_t slot) {
       const std::uint8_t written = I2C_Write(slot, 0, 0x50, kTenBytes.data(), 10, 0, 0);
       std::array<std::uint8_t, 4> data{};
       const std::uint8_t read = I2C_Read(slot, 0, 0x50, 4, data.data(), 0, 0);
       return std::array{CallResult{written, true},
                         CallResult{read, data == std::array<std::uint8_t, 4>{0x01, 0x02, 0x03, 0x04}}};
     }},
    // Longer than the 3 bytes a connection expects at first: the first pieces already show it.
    {"register replies longer than a read's",
     {{0xF0, 0x34, 0x12, 0xEE, 0xEE}, {0xF0, 0x42, 0x43, 0xEE, 0xEE}},
     2,
     registerWriteThenRead},
};

TEST_F(SplitReplies, EveryCallGivesTheBoardsValueOrFails) {
  int calls = 0;
  int succeeded = 0;
  for (const SplitCase& c : kCases) {
    for (const std::size_t pieces : {2, 3}) {
      for (const auto gap : {0ms, 1ms, 5ms, 10ms}) {
        SCOPED_TRACE(::testing::Message() << c.name << ", " << pieces << " pieces " << gap.count() << " ms apart");
        reconnect();
        for (const Bytes& reply : c.replies)
          board.script(Answer::inPieces(cut(reply, pieces, c.leadingPieceSize), gap));
        const std::array<CallResult, 2> results = c.run(kSlot);
        for (const CallResult& result : results) {
          ++calls;
          if (result.flag != 1) continue;
          ++succeeded;
          EXPECT_TRUE(result.right) << "success with a wrong value";
        }
        ASSERT_TRUE(board.waitUntilIdle());
      }
    }
  }
  EXPECT_GE(succeeded * 10, calls * 9) << succeeded << " of " << calls << " calls succeeded";
}

// A piece that comes later than the settle time is not waited for: the write ends with the one
// byte it needs. The late piece is discarded before the next request when it came by then, as
// here; one that came after the next request went out would be taken as the start of that
// request's reply, which nothing in the protocol can tell apart.
TEST_F(SplitReplies, APieceLaterThanTheSettleTimeIsNotWaitedFor) {
  link::setReplySettleForTesting(50ms);
  board.script({Answer::inPieces({{0xF0}, {0x34, 0x12}}, 1500ms), Answer::reply({0xF0, 0x42, 0x43})});
  std::uint16_t word = 0x1234;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(AccessBoardRegister(kSlot, 1, 0, 4, &word), 1);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1000ms) << "the write waited for the late piece";
  ASSERT_TRUE(board.waitUntilIdle());
  EXPECT_EQ(AccessBoardRegister(kSlot, 0, 0, 4, &word), 1);
  EXPECT_EQ(word, 0x4342);
}

}  // namespace
}  // namespace bravik::test
