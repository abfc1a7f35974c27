// Each fault option as a plain TCP client sees it: from the simulated board, and from a
// simulator that forwards to another one (standing for a real board) and applies the faults to
// that board's replies.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <ostream>

#include "raw_client.h"
#include "running_simulator.h"
#include "test_frames.h"

namespace bravik::board::test {
namespace {

constexpr std::size_t kRegisterReply = 3;
constexpr auto kQuietWindow = 100ms;

enum class Board { kSimulated, kForwarded };

void PrintTo(Board board, std::ostream* out) { *out << (board == Board::kSimulated ? "simulated" : "forwarded"); }

// The simulator with the faults, in front of a fault-free one when forwarding.
class Faults : public ::testing::TestWithParam<Board> {
 protected:
  RunningSimulator& start(FaultOptions faults) {
    SimulatorOptions options;
    options.faults = faults;
    if (GetParam() == Board::kForwarded) {
      realBoard_ = std::make_unique<RunningSimulator>();
      options.forwardTo = ForwardTarget{kLoopback, realBoard_->port()};
    }
    withFaults_ = std::make_unique<RunningSimulator>(std::move(options));
    return *withFaults_;
  }

 private:
  std::unique_ptr<RunningSimulator> realBoard_;
  std::unique_ptr<RunningSimulator> withFaults_;
};

INSTANTIATE_TEST_SUITE_P(Boards, Faults, ::testing::Values(Board::kSimulated, Board::kForwarded),
                         [](const auto& board) {
                           return board.param == Board::kSimulated ? "Simulated" : "Forwarded";
                         });

TEST_P(Faults, ReplyDelayHoldsEveryReply) {
  constexpr auto kDelay = 150ms;
  RunningSimulator& simulator = start({.replyDelay = kDelay});
  RawClient client(simulator.port());
  for (int request = 0; request < 2; ++request) {
    const auto sent = std::chrono::steady_clock::now();
    client.send(registerRead(0, 3));
    EXPECT_EQ(client.receive(kRegisterReply).size(), kRegisterReply);
    EXPECT_GE(std::chrono::steady_clock::now() - sent, kDelay);
  }
}

TEST_P(Faults, ReplyPiecesSplitEachReply) {
  // A gap long enough that the pieces reach the client as separate reads even when a busy machine
  // holds the client back for a while.
  RunningSimulator& simulator = start({.replyPieces = 3, .pieceGap = 300ms});
  RawClient client(simulator.port());
  struct Case {
    Frame frame;
    std::size_t replySize;
    std::vector<std::size_t> pieceSizes;
    Bytes expected;
  };
  const Case cases[] = {
      {registerWrite(0, 900, 0xABCD), 3, {1, 1, 1}, {0xF0, 0xCD, 0xAB}},
      {i2cRead({0xA0, 20}, 10), 10, {4, 3, 3}, bytesOf("BRAVIK SIM")},  // the module's vendor name
      {i2cRead({0xA0, 20}, 2), 2, {1, 1}, bytesOf("BR")},               // shorter than the piece count: a byte a piece
  };
  for (const Case& c : cases) {
    client.send(c.frame);
    const std::vector<Bytes> chunks = client.receiveChunks(c.replySize);
    std::vector<std::size_t> sizes;
    Bytes joined;
    for (const Bytes& chunk : chunks) {
      sizes.push_back(chunk.size());
      joined.insert(joined.end(), chunk.begin(), chunk.end());
    }
    EXPECT_EQ(sizes, c.pieceSizes);
    ASSERT_EQ(joined.size(), c.replySize);
    EXPECT_EQ(joined, c.expected);
  }
}

TEST_P(Faults, SilentEveryLeavesEveryNthRequestUnanswered) {
  RunningSimulator& simulator = start({.silentEvery = 3});
  RawClient client(simulator.port());
  for (std::uint16_t request = 1; request <= 7; ++request) {
    SCOPED_TRACE(::testing::Message() << "request " << request);
    client.send(registerWrite(1, static_cast<std::uint16_t>(100 + request), request));
    if (request % 3 == 0) {
      EXPECT_TRUE(client.receiveWithin(kQuietWindow).empty());
    } else {
      EXPECT_EQ(replyWord(client.receive(kRegisterReply)), request) << "the reply belongs to its own request";
    }
  }
  // The unanswered request was still carried out (request 8 of the connection is answered).
  EXPECT_EQ(replyWord(client.exchange(registerRead(1, 103), kRegisterReply)), 3);
}

TEST_P(Faults, DropAfterClosesEachConnectionAfterItsNthReply) {
  RunningSimulator& simulator = start({.dropAfter = 2});
  for (int connection = 0; connection < 2; ++connection) {
    SCOPED_TRACE(::testing::Message() << "connection " << connection);
    RawClient client(simulator.port());
    EXPECT_EQ(client.exchange(registerRead(0, 4), kRegisterReply).size(), kRegisterReply);
    EXPECT_EQ(client.exchange(registerRead(0, 4), kRegisterReply).size(), kRegisterReply);
    EXPECT_TRUE(client.closedByPeer());
  }
  EXPECT_TRUE(waitUntil([&] { return simulator.openConnections() == 0; }));
}

}  // namespace
}  // namespace bravik::board::test
