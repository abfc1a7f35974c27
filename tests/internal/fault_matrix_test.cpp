// How every kind of single-exchange call copes with every way a board can misbehave on one
// request: the flag, the output when the flag is 1, and whether the next call on the slot is
// right. The reply wait is shortened so that silent and late boards cost little.
#include <gtest/gtest.h>

#include <functional>
#include <numeric>
#include <string>
#include <vector>

#include "Bravik.h"
#include "link/exchange.h"
#include "bravik_testing/board_test.h"
#include "bravik_testing/exported_calls.h"

namespace bravik::test {
namespace {

// Long enough that a loaded machine still answers a prompt reply well within it.
constexpr auto kWait = 300ms;

// A call that makes one exchange; `right` says whether its output matches `reply`.
struct Operation {
  const char* name;
  std::size_t replyBytes;
  bool registerRead;  // of the same kind as the next call
  std::function<bool(std::uint16_t slot, const Bytes& reply, std::uint8_t& flag)> run;
};

std::uint16_t wordOf(const Bytes& reply) { return static_cast<std::uint16_t>(reply[1] | reply[2] << 8); }

const std::vector<Operation>& operations() {
  static const std::vector<Operation> all = {
      {"register read", 3, true,
       [](std::uint16_t slot, const Bytes& reply, std::uint8_t& flag) {
         std::uint16_t word = 0;
         flag = AccessBoardRegister(slot, 0, 1, 7, &word);
         return word == wordOf(reply);
       }},
      {"Get_VCC", 3, true,
       [](std::uint16_t slot, const Bytes& reply, std::uint8_t& flag) {
         double volts = -1;
         flag = Get_VCC(slot, 0, &volts);
         return volts == wordOf(reply) / 256.0;
       }},
      {"register write", 1, false,
       [](std::uint16_t slot, const Bytes&, std::uint8_t& flag) {
         std::uint16_t word = 0x1234;
         flag = AccessBoardRegister(slot, 1, 0, 7, &word);
         return word == 0x1234;
       }},
      {"I2C read", 8, false,
       [](std::uint16_t slot, const Bytes& reply, std::uint8_t& flag) {
         std::uint8_t buffer[8] = {};
         flag = I2C_Read(slot, 0, 0x50, 8, buffer, 1, 1);
         return std::equal(std::begin(buffer), std::end(buffer), reply.begin());
       }},
      {"I2C write", 1, false,
       [](std::uint16_t slot, const Bytes&, std::uint8_t& flag) {
         const std::uint8_t data[5] = {1, 2, 3, 4, 5};
         flag = I2C_Write(slot, 0, 0x50, data, 5, 1, 1);
         return true;
       }},
  };
  return all;
}

// What the next call on the slot, a register read, gives. A first reply longer than its frame's
// size shows the connection that size as the board's for its kind: where the two calls are of
// one kind, the next reply of 3 bytes then does not fit, and may fail, but is never wrong.
enum class Next { works, fails, mayFailIfSameKind };

struct Behaviour {
  std::string name;
  Answer answer;
  std::uint8_t flag;  // what the call must give
  Next next;          // what the next call on the slot gives
};

Bytes replyBytes(std::size_t count) {
  Bytes bytes(count);
  std::iota(bytes.begin(), bytes.end(), std::uint8_t{0xA0});
  return bytes;
}

// Every way the board may treat one request, for a call that needs `needed` reply bytes.
std::vector<Behaviour> behaviours(std::size_t needed) {
  const Bytes reply = replyBytes(needed);
  std::vector<Behaviour> all = {
      {"whole reply", Answer::reply(reply), 1, Next::works},
      {"one byte at a time",
       Answer::inPieces(
           [&] {
             std::vector<Bytes> pieces;
             for (const std::uint8_t byte : reply) pieces.push_back({byte});
             return pieces;
           }(),
           2ms),
       1, Next::works},
      {"surplus in the same write", Answer::reply([&] {
         Bytes longer = reply;
         longer.insert(longer.end(), {0xEE, 0xEE, 0xEE});
         return longer;
       }()),
       1, Next::mayFailIfSameKind},
      {"surplus after the reply", Answer::inPieces({reply, Bytes(7, 0xEE)}, 10ms), 1, Next::mayFailIfSameKind},
      {"closed before the reply", Answer::close(), 0, Next::fails},
      {"closed after the reply", Answer::replyThenClose(reply), 1, Next::fails},
      {"silence", Answer::silence(), 0, Next::works},
      // Well after the deadline, so that a busy machine waking the caller late still finds nothing.
      {"late reply", Answer::late(reply, 3 * kWait), 0, Next::works},
  };
  for (const std::size_t size : {std::size_t{1024}, std::size_t{1025}, std::size_t{4096}}) {
    Bytes big = replyBytes(size);
    std::copy(reply.begin(), reply.end(), big.begin());
    all.push_back({"reply of " + std::to_string(size) + " bytes", Answer::reply(big), 1, Next::mayFailIfSameKind});
  }
  for (std::size_t split = 1; split < needed; ++split) {
    const Bytes head(reply.begin(), reply.begin() + static_cast<std::ptrdiff_t>(split));
    const Bytes tail(reply.begin() + static_cast<std::ptrdiff_t>(split), reply.end());
    all.push_back({"split after byte " + std::to_string(split), Answer::inPieces({head, tail}, 3ms), 1, Next::works});
    all.push_back({"closed after byte " + std::to_string(split), Answer{{head}, 0ms, 0ms, true}, 0, Next::fails});
    all.push_back({"short by " + std::to_string(needed - split), Answer::reply(head), 0, Next::works});
  }
  return all;
}

class FaultMatrix : public ::testing::Test {
 protected:
  void SetUp() override { link::setReplyWaitForTesting(kWait); }
  void TearDown() override { link::setReplyWaitForTesting(link::kReplyWait); }
};

TEST_F(FaultMatrix, EveryCallAgainstEveryBoardBehaviour) {
  constexpr std::uint16_t kSlot = 3;
  for (const Operation& operation : operations()) {
    const Bytes reply = replyBytes(operation.replyBytes);
    for (const Behaviour& behaviour : behaviours(operation.replyBytes)) {
      SCOPED_TRACE(std::string(operation.name) + " / " + behaviour.name);
      FakeBoard board;
      ASSERT_EQ(Connect(kSlot, kLoopback, board.port()), 1);
      board.script({behaviour.answer, Answer::reply(registerReply(0x04D2))});

      std::uint8_t flag = 0xFF;
      const bool right = operation.run(kSlot, reply, flag);
      EXPECT_EQ(flag, behaviour.flag);
      if (flag == 1) {
        EXPECT_TRUE(right) << "success with a wrong output";
      }
      ASSERT_TRUE(board.waitUntilIdle());

      std::uint16_t word = 0;
      const std::uint8_t nextFlag = AccessBoardRegister(kSlot, 0, 0, 1, &word);
      if (behaviour.next == Next::mayFailIfSameKind && operation.registerRead) {
        if (nextFlag == 1) {
          EXPECT_EQ(word, 0x04D2) << "success with a wrong output";
        }
      } else if (behaviour.next != Next::fails) {
        EXPECT_EQ(nextFlag, 1);
        EXPECT_EQ(word, 0x04D2);
      } else {
        EXPECT_EQ(nextFlag, 0);
      }
      EXPECT_EQ(Disconnect(kSlot), 1);
    }
  }
}

// Every call that names a slot, with arguments that make it talk to the board.
TEST_F(FaultMatrix, HighestIndexWorksAndIndicesPastItSendNothing) {
  FakeBoard board;
  board.setDefaultAnswer(Answer::reply(Bytes(calls::kI2cReadCount, 0)));
  for (const calls::SlotCall& c : calls::kSlotCalls) {
    SCOPED_TRACE(c.name);
    calls::Outputs out;
    ASSERT_EQ(Connect(1023, kLoopback, board.port()), 1);
    const std::size_t before = board.requestCount();
    EXPECT_EQ(c.call(1024, out), 0);
    EXPECT_EQ(c.call(65535, out), 0);
    EXPECT_EQ(board.requestCount(), before);
    EXPECT_EQ(c.call(1023, out), 1);
    Disconnect(1023);
  }
}

TEST_F(FaultMatrix, DisconnectInEveryState) {
  FakeBoard board;
  EXPECT_EQ(Disconnect(9), 0) << "empty";
  const RefusingPort refusing;
  EXPECT_EQ(Connect(9, kLoopback, refusing.port()), 0);
  EXPECT_EQ(Disconnect(9), 1) << "open, not connected";
  ASSERT_EQ(Connect(9, kLoopback, board.port()), 1);
  EXPECT_EQ(Disconnect(9), 1) << "connected";
  EXPECT_EQ(Disconnect(9), 0) << "disconnected";
  board.script(Answer::close());
  ASSERT_EQ(Connect(9, kLoopback, board.port()), 1);
  std::uint16_t word = 0;
  EXPECT_EQ(AccessBoardRegister(9, 0, 0, 1, &word), 0);
  EXPECT_EQ(Disconnect(9), 1) << "connected, closed by the board";
}

}  // namespace
}  // namespace bravik::test
