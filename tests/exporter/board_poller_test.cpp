// A board's poller against the simulator: readings of every configured bank, a failed exchange
// followed by a fresh connection, and a stop that ends a wait for a board that never answers.
#include <gtest/gtest.h>

#include <asio.hpp>

#include "Bravik.h"
#include "polling/backoff.h"
#include "polling/board_poller.h"
#include "running_simulator.h"

namespace bravik::exporter {
namespace {

using namespace std::chrono_literals;
using board::test::kLoopback;
using board::test::RunningSimulator;
using board::test::waitUntil;

constexpr std::uint16_t kSlot = 7;
constexpr std::uint16_t kSupplyMillivolts = 3300;
constexpr std::uint16_t kSupplyRegister = 53;

struct PollerFixture {
  std::shared_ptr<BoardState> state = std::make_shared<BoardState>("b");

  std::unique_ptr<BoardPoller> poller(std::uint16_t port, std::vector<std::uint8_t> banks = {0}) {
    BoardConfig config;
    config.name = "b";
    config.host = kLoopback;
    config.port = port;
    config.banks = std::move(banks);
    config.pollInterval = 100ms;
    auto made = std::make_unique<BoardPoller>(config, kSlot, state);
    made->start();
    return made;
  }

  [[nodiscard]] std::optional<BoardReadings> latest() const {
    std::optional<BoardReadings> copy;
    state->visit([&](const PollStatus&, const BoardReadings* readings) {
      if (readings != nullptr) copy = *readings;
    });
    return copy;
  }

  [[nodiscard]] PollStatus status() const { return state->status(); }
};

void setSupply(std::uint16_t port, std::uint8_t bank) {
  constexpr std::uint16_t kSpareSlot = 8;
  ASSERT_EQ(Connect(kSpareSlot, kLoopback, port), 1);
  std::uint16_t millivolts = kSupplyMillivolts;
  EXPECT_EQ(AccessBoardRegister(kSpareSlot, 1, bank, kSupplyRegister, &millivolts), 1);
  Disconnect(kSpareSlot);
}

TEST(BoardPoller, ReadsEveryConfiguredBank) {
  const RunningSimulator simulator;
  setSupply(simulator.port(), 2);
  PollerFixture fixture;
  const auto poller = fixture.poller(simulator.port(), {0, 2});
  ASSERT_TRUE(waitUntil([&] { return fixture.latest().has_value(); }, 10s));
  const BoardReadings readings = *fixture.latest();
  ASSERT_EQ(readings.banks.size(), 2U);
  EXPECT_EQ(readings.banks[0].bank, 0);
  EXPECT_EQ(readings.banks[0].volts[0], 0.0);  // bank 0's supply is off
  EXPECT_EQ(readings.banks[1].bank, 2);
  EXPECT_NEAR(readings.banks[1].volts[0], 3.3, 0.01);
  EXPECT_GT(readings.banks[1].currents[0], 0.0);
  const PollStatus status = fixture.status();
  EXPECT_TRUE(status.up);
  EXPECT_EQ(status.failures, 0.0);
  EXPECT_GT(status.lastPollSeconds, 0.0);
  EXPECT_EQ(status.lastSuccessSeconds, status.lastPollSeconds);
}

TEST(BoardPoller, AConnectionClosedMidPollIsReplacedBeforeTheNextPoll) {
  // Each connection closes after 12 replies: the second poll (9 readings each) fails on its
  // fourth reading, the third runs on a new connection.
  board::SimulatorOptions options;
  options.faults.dropAfter = 12;
  const RunningSimulator simulator(options);
  PollerFixture fixture;
  const auto poller = fixture.poller(simulator.port());
  ASSERT_TRUE(waitUntil([&] { return fixture.status().failures >= 1.0; }, 20s));
  // A failure sets bravik_up to 0 before it counts: up again means a poll succeeded after it,
  // which on the closed connection none could.
  EXPECT_TRUE(waitUntil([&] { return fixture.status().up && fixture.latest().has_value(); }, 20s));
}

TEST(BoardPoller, StopEndsAWaitForABoardThatNeverAnswers) {
  // A board that takes the first request and never replies.
  asio::io_context context;
  asio::ip::tcp::acceptor listener(context, {asio::ip::make_address(kLoopback), 0});
  PollerFixture fixture;
  auto poller = fixture.poller(listener.local_endpoint().port());
  asio::ip::tcp::socket board = listener.accept();
  std::array<std::uint8_t, 256> request{};
  asio::read(board, asio::buffer(request));
  const auto before = std::chrono::steady_clock::now();
  poller.reset();  // stops and joins while the exchange waits for its reply
  EXPECT_LT(std::chrono::steady_clock::now() - before, 2s) << "the 3 s wait of the exchange was not cut short";
  EXPECT_FALSE(fixture.status().up);
  EXPECT_FALSE(fixture.status().polled) << "a poll that the stop cut short was published";
  EXPECT_FALSE(fixture.latest().has_value());
}

TEST(Backoff, DoublesFromOneSecondToThirtyAndStartsOverAfterASuccess) {
  Backoff backoff;
  std::vector<std::chrono::milliseconds> waits;
  for (int failure = 0; failure < 7; ++failure) waits.push_back(backoff.afterFailure());
  EXPECT_EQ(waits, (std::vector<std::chrono::milliseconds>{1s, 2s, 4s, 8s, 16s, 30s, 30s}));
  backoff.reset();
  EXPECT_EQ(backoff.afterFailure(), 1s);
}

}  // namespace
}  // namespace bravik::exporter
