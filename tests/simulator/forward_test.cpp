// The simulator standing in front of a board (the scripted fake board, which records the exact
// bytes it receives): what it relays, what it logs, and how either side's end ends the other.
// The faults on forwarded replies are in faults_test.cpp.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "raw_client.h"
#include "running_simulator.h"
#include "bravik_testing/fake_board.h"
#include "test_frames.h"

namespace bravik::board::test {
namespace {

using bravik::test::Answer;
using bravik::test::FakeBoard;
using bravik::test::RefusingPort;

constexpr std::size_t kRegisterReply = 3;

// The frame log, gathered from the simulator's loop thread.
class LogLines {
 public:
  void add(std::string_view line) {
    const std::lock_guard lock(mutex_);
    lines_.emplace_back(line);
  }
  [[nodiscard]] bool has(std::string_view text) const {
    const std::lock_guard lock(mutex_);
    for (const std::string& line : lines_) {
      if (line.find(text) != std::string::npos) return true;
    }
    return false;
  }
  [[nodiscard]] std::string all() const {
    const std::lock_guard lock(mutex_);
    std::string text;
    for (const std::string& line : lines_) text += line + '\n';
    return text;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
};

SimulatorOptions forwardingTo(std::uint16_t boardPort, LogLines& log) {
  SimulatorOptions options;
  options.forwardTo = ForwardTarget{kLoopback, boardPort};
  options.frameLog = [&log](std::string_view line) { log.add(line); };
  return options;
}

TEST(Forward, RelaysRequestsByteForByteAndTheBoardsRepliesAsTheyCame) {
  FakeBoard board;
  // Words that the simulated board would not give, so that the replies are the board's.
  board.script({Answer::reply({0xF0, 0xEF, 0xBE}), Answer::inPieces({{0x41}, {0x42, 0x43}, {0x44}}, 20ms),
                Answer::reply({0x00, 0x01, 0x02, 0x03, 0x04})});
  LogLines log;
  RunningSimulator proxy(forwardingTo(board.port(), log));
  RawClient client(proxy.port());

  // A request with leftovers in every byte it does not define, sent in three pieces.
  const Frame write = registerWrite(3, 7, 0x1234, leftovers());
  const std::span<const std::uint8_t> bytes(write);
  client.send(bytes.first(100));
  client.send(bytes.subspan(100, 100));
  client.send(bytes.subspan(200));
  EXPECT_EQ(client.receive(kRegisterReply), (Bytes{0xF0, 0xEF, 0xBE}));
  // An I2C read of 4: the board's pieces are gathered until the 4 bytes are in, then go on whole.
  client.send(i2cRead({0xA0, 0}, 4));
  EXPECT_EQ(client.receiveChunks(4), (std::vector<Bytes>{{0x41, 0x42, 0x43, 0x44}}));
  // Whatever came with the needed bytes is part of the reply: 5 bytes to a register read.
  client.send(registerRead(0, 4));
  EXPECT_EQ(client.receive(5), (Bytes{0x00, 0x01, 0x02, 0x03, 0x04}));

  ASSERT_TRUE(board.waitForRequests(3));
  const auto requests = board.requests();
  EXPECT_TRUE(std::ranges::equal(requests[0].bytes, write)) << "leftovers and all, in one request";
  EXPECT_TRUE(std::ranges::equal(requests[1].bytes, i2cRead({0xA0, 0}, 4)));
  EXPECT_EQ(board.connectionCount(), 1U) << "one board connection per client connection";

  EXPECT_TRUE(log.has("conn 1 forwarded to the board at 127.0.0.1:")) << log.all();
  EXPECT_TRUE(log.has("conn 1 #1 <- register write bank 3 reg 7 word 0x1234")) << log.all();
  EXPECT_TRUE(log.has("conn 1 #1 -> 3 bytes F0 EF BE (word 0xBEEF = 48879)")) << log.all();
  EXPECT_TRUE(log.has("conn 1 #2 <- i2c read device 0xA0 prefix 0x00 count 4 opening 1 closing 1")) << log.all();
  EXPECT_TRUE(log.has("conn 1 #2 -> 4 bytes 41 42 43 44")) << log.all();
  EXPECT_TRUE(log.has("conn 1 #3 -> 5 bytes 00 01 02 03 04")) << log.all();
}

TEST(Forward, BytesAfterACompleteReplyGoOnAtOnceAsLate) {
  FakeBoard board;
  // A write's reply is complete with its first byte; the gap keeps the rest apart from it even on
  // a loaded machine.
  board.script(Answer::inPieces({{0xF0}, {0x01, 0x02}}, 500ms));
  LogLines log;
  RunningSimulator proxy(forwardingTo(board.port(), log));
  RawClient client(proxy.port());
  client.send(registerWrite(0, 9, 1));
  EXPECT_EQ(client.receive(3), (Bytes{0xF0, 0x01, 0x02}));
  EXPECT_TRUE(waitUntil([&] { return log.has("conn 1 -> late, 2 bytes 01 02, after the reply to #1"); })) << log.all();
  EXPECT_TRUE(log.has("conn 1 #1 -> 1 byte F0")) << log.all();
}

TEST(Forward, EachClientConnectionHasItsOwnBoardConnection) {
  RunningSimulator realBoard;
  LogLines log;
  RunningSimulator proxy(forwardingTo(realBoard.port(), log));
  RawClient first(proxy.port());
  RawClient second(proxy.port());
  // What one connection writes, the other reads back: both reach the same board.
  EXPECT_EQ(replyWord(first.exchange(registerWrite(5, 900, 0x5A5A), kRegisterReply)), 0x5A5A);
  EXPECT_EQ(replyWord(second.exchange(registerRead(5, 900), kRegisterReply)), 0x5A5A);
  EXPECT_TRUE(waitUntil([&] { return realBoard.openConnections() == 2; }));
  // Directly on the board, too: the proxy keeps no registers of its own.
  RawClient direct(realBoard.port());
  EXPECT_EQ(replyWord(direct.exchange(registerRead(5, 900), kRegisterReply)), 0x5A5A);
}

TEST(Forward, ABoardThatClosesClosesTheClientAfterWhatItSent) {
  FakeBoard board;
  board.script(Answer::replyThenClose({0xF0, 0x01, 0x00}));
  LogLines log;
  RunningSimulator proxy(forwardingTo(board.port(), log));
  RawClient client(proxy.port());
  EXPECT_EQ(client.exchange(registerRead(0, 3), kRegisterReply), (Bytes{0xF0, 0x01, 0x00}));
  EXPECT_TRUE(client.closedByPeer());
  EXPECT_TRUE(waitUntil([&] { return log.has("closed by the board at 127.0.0.1:"); })) << log.all();
  EXPECT_TRUE(waitUntil([&] { return proxy.openConnections() == 0; }));
}

TEST(Forward, AClientThatClosesWhileTheBoardIsSilentClosesTheBoardConnection) {
  FakeBoard board;
  board.setDefaultAnswer(Answer::silence());
  LogLines log;
  RunningSimulator proxy(forwardingTo(board.port(), log));
  {
    RawClient client(proxy.port());
    client.send(registerRead(0, 3));
    ASSERT_TRUE(board.waitForRequests(1));
  }
  EXPECT_TRUE(board.waitForClosedConnections(1));
  EXPECT_TRUE(waitUntil([&] { return proxy.openConnections() == 0; }));
  EXPECT_TRUE(waitUntil([&] { return log.has("conn 1 closed by the client"); })) << log.all();
}

TEST(Forward, AnUnreachableBoardClosesTheClientConnection) {
  const RefusingPort refusing;
  LogLines log;
  RunningSimulator proxy(forwardingTo(refusing.port(), log));
  RawClient client(proxy.port());
  EXPECT_TRUE(client.closedByPeer());
  EXPECT_TRUE(waitUntil([&] { return log.has("conn 1 cannot reach the board at 127.0.0.1:"); })) << log.all();
}

}  // namespace
}  // namespace bravik::board::test
