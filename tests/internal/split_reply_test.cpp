// Replies that come in pieces, against the fake board: a write whose reply is longer than the one
// byte it needs, then a read, with every reply cut into 2 or 3 pieces 0 to 10 ms apart; then the
// hard cases, one table: padded replies a byte at a time, tails later than the settle time,
// reply sizes that go by the transfer's count, Disconnect during the settle wait. Every call
// gives the board's value or fails; none succeeds with a wrong one. The settle time is
// lengthened through the internal hook, so that a loaded machine that delays a piece cannot pass
// for a board that sent less.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <functional>
#include <thread>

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

// The hard cases. Each call of a case is scripted with the board's answers to its exchanges and
// knows the value it must give; the case says whether every call must succeed, and how long its
// waits may take in all at most (its settle times and late pieces), which a settle time paid again
// on every call of a size would exceed many times over.

struct HardCall {
  std::vector<Answer> answers;
  std::function<CallResult(std::uint16_t slot)> run;
};

struct HardCase {
  const char* name;
  std::function<std::vector<HardCall>()> calls;
  bool allSucceed;  // false: calls may fail, but none may succeed with a wrong value
  std::chrono::milliseconds waitsAtMost;
};

constexpr std::uint8_t kPad = 0xEE;

// A register reply of `size` bytes carrying `word`, padded.
Bytes paddedRegisterReply(std::uint16_t word, std::size_t size) {
  Bytes reply(size, kPad);
  reply[0] = 0xF0;
  reply[1] = static_cast<std::uint8_t>(word);
  reply[2] = static_cast<std::uint8_t>(word >> 8);
  return reply;
}

std::vector<Bytes> byteAtATime(const Bytes& reply) {
  std::vector<Bytes> pieces;
  for (const std::uint8_t byte : reply) pieces.push_back({byte});
  return pieces;
}

HardCall registerRead(std::vector<Answer> answers, std::uint16_t word) {
  return {std::move(answers), [word](std::uint16_t slot) {
            std::uint16_t read = 0;
            const std::uint8_t flag = AccessBoardRegister(slot, 0, 0, 4, &read);
            return CallResult{flag, read == word};
          }};
}

HardCall registerWrite(std::vector<Answer> answers) {
  return {std::move(answers), [](std::uint16_t slot) {
            std::uint16_t word = 0x5555;
            return CallResult{AccessBoardRegister(slot, 1, 0, 4, &word), true};
          }};
}

Bytes countPattern(std::size_t count) {
  Bytes data(count);
  for (std::size_t at = 0; at < count; ++at) data[at] = static_cast<std::uint8_t>(count + at);
  return data;
}

HardCall i2cRead(std::uint8_t count, Answer answer) {
  return {{std::move(answer)}, [count](std::uint16_t slot) {
            std::array<std::uint8_t, 255> data{};
            const std::uint8_t flag = I2C_Read(slot, 0, 0x50, count, data.data(), 0, 0);
            const Bytes expected = countPattern(count);
            return CallResult{flag, std::equal(expected.begin(), expected.end(), data.begin())};
          }};
}

HardCall i2cWrite(std::uint8_t count) {
  return {{Answer::reply({0x01})}, [count](std::uint16_t slot) {
            const Bytes data = countPattern(count);
            return CallResult{I2C_Write(slot, 0, 0x50, data.data(), count, 0, 0), true};
          }};
}

constexpr int kHardCalls = 24;

const HardCase kHardCases[] = {
    // A board whose register replies are 8 bytes, sent one byte per segment with no gap: each
    // kind learns the size on its first call.
    {"padded replies a byte at a time",
     [] {
       std::vector<HardCall> calls;
       for (int call = 0; call < kHardCalls; ++call) {
         const auto word = static_cast<std::uint16_t>(0x0101 * (call + 1));
         const Bytes reply = paddedRegisterReply(word, 8);
         if (call % 2 == 0) {
           calls.push_back(registerWrite({Answer::inPieces(byteAtATime(reply), 0ms)}));
         } else {
           calls.push_back(registerRead({Answer::inPieces(byteAtATime(reply), 0ms)}, word));
         }
       }
       return calls;
     },
     true, 2 * kWideSettle},
    // The same a byte every 10 ms, well inside the settle time.
    {"padded replies a byte every 10 ms",
     [] {
       std::vector<HardCall> calls;
       for (int call = 0; call < 8; ++call) {
         const auto word = static_cast<std::uint16_t>(0x0203 * (call + 1));
         calls.push_back(registerRead({Answer::inPieces(byteAtATime(paddedRegisterReply(word, 8)), 10ms)}, word));
       }
       return calls;
     },
     true, kWideSettle + 8 * 8 * 10ms},
    // Replies of 3 bytes in two pieces, every fourth tail later than the settle time, writes and
    // reads alternating: a write short of its size fails, and its tail, which comes after the
    // next request went out, is taken off that request's reply.
    {"tails later than the settle time",
     [] {
       std::vector<HardCall> calls;
       for (int call = 0; call < kHardCalls; ++call) {
         const auto word = static_cast<std::uint16_t>(0x0307 * (call + 1));
         const Bytes reply = paddedRegisterReply(word, 3);
         const auto gap = call % 4 == 2 ? kWideSettle + 100ms : 2ms;
         const Answer answer = Answer::inPieces({{reply[0]}, {reply[1], reply[2]}}, gap);
         if (call % 2 == 0) {
           calls.push_back(registerWrite({answer}));
         } else {
           calls.push_back(registerRead({answer}, word));
         }
       }
       return calls;
     },
     false, 2 * kWideSettle + kHardCalls / 4 * (kWideSettle + 100ms)},
    // A board that answers every I2C write segment with 1 byte, and writes of 1 and 8 bytes
    // alternating: each count learns its size once.
    {"I2C writes answered with 1 byte, counts alternating",
     [] {
       std::vector<HardCall> calls;
       for (int call = 0; call < kHardCalls; ++call) calls.push_back(i2cWrite(call % 2 == 0 ? 8 : 1));
       return calls;
     },
     true, 2 * kWideSettle},
    // I2C reads answered with count + 1 bytes, 128 and 1 bytes alternating.
    {"I2C reads answered with count + 1 bytes, counts alternating",
     [] {
       std::vector<HardCall> calls;
       for (int call = 0; call < kHardCalls; ++call) {
         const std::uint8_t count = call % 2 == 0 ? 128 : 1;
         Bytes reply = countPattern(count);
         reply.push_back(kPad);
         calls.push_back(i2cRead(count, Answer::reply(reply)));
       }
       return calls;
     },
     true, 2 * kWideSettle},
};

TEST_F(SplitReplies, HardCasesGiveTheBoardsValueOrFailAndSettleOncePerSize) {
  for (const HardCase& c : kHardCases) {
    SCOPED_TRACE(c.name);
    reconnect();
    const std::vector<HardCall> calls = c.calls();
    for (const HardCall& call : calls) {
      for (const Answer& answer : call.answers) board.script(answer);
    }
    int succeeded = 0;
    const auto start = std::chrono::steady_clock::now();
    for (std::size_t at = 0; at < calls.size(); ++at) {
      const CallResult result = calls[at].run(kSlot);
      if (result.flag != 1) {
        EXPECT_FALSE(c.allSucceed) << "call " << at << " failed";
        continue;
      }
      ++succeeded;
      EXPECT_TRUE(result.right) << "call " << at << ": success with a wrong value";
    }
    const auto took = std::chrono::steady_clock::now() - start;
    // Wide: a settle time repeated on every call would cost calls.size() of them.
    EXPECT_LT(took, c.waitsAtMost + 2 * kWideSettle) << "a settle time paid again and again";
    EXPECT_GE(succeeded * 2, static_cast<int>(calls.size())) << succeeded << " of " << calls.size() << " succeeded";
    ASSERT_TRUE(board.waitUntilIdle());
    // In step with the board afterwards.
    board.script(Answer::reply(paddedRegisterReply(0x4242, 3)));
    std::uint16_t word = 0;
    reconnect();
    EXPECT_EQ(AccessBoardRegister(kSlot, 0, 0, 4, &word), 1);
    EXPECT_EQ(word, 0x4242);
  }
}

// Disconnect from another thread while a call waits the settle time for the rest of a reply
// whose size the connection knows: the call fails, promptly.
TEST_F(SplitReplies, DisconnectDuringTheSettleWaitFailsTheCall) {
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE(round);
    reconnect();
    board.script({Answer::reply({0xF0, 0x00, 0x00}), Answer::reply({0xF0})});
    std::uint16_t word = 0x1111;
    ASSERT_EQ(AccessBoardRegister(kSlot, 1, 0, 4, &word), 1);
    std::uint8_t flag = 0xFF;
    std::thread caller([&] { flag = AccessBoardRegister(kSlot, 1, 0, 4, &word); });
    ASSERT_TRUE(board.waitForRequests(static_cast<std::size_t>(2 * round + 2)));
    ASSERT_TRUE(board.waitUntilIdle());
    std::this_thread::sleep_for(20ms);  // the call has its byte and waits for the rest
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Disconnect(kSlot), 1);
    caller.join();
    EXPECT_EQ(flag, 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, kWideSettle / 2) << "not ended by the Disconnect";
    ASSERT_EQ(Connect(kSlot, kLoopback, board.port()), 1);
  }
}

}  // namespace
}  // namespace bravik::test
