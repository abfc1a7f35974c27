// One slot stuck on a board that does not answer, or sends only the start of a reply, holds up
// no other slot, and a Disconnect from another thread ends the stuck call at once. Two threads on
// one slot never interleave their frames.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "Bravik.h"
#include "running_simulator.h"
#include "bravik_testing/fake_board.h"

namespace bravik::test {
namespace {

using Clock = std::chrono::steady_clock;
using board::test::kLoopback;
using board::test::waitUntil;

constexpr std::uint16_t kLiveSlot = 20;
constexpr std::uint16_t kStuckSlot = 21;
// A stuck exchange waits 3 s for its reply and a stuck Connect minutes; a live call takes one
// loopback round trip. Far from both, so that a loaded machine cannot blur them.
constexpr auto kPrompt = 1s;

// The board that the stuck slot is connected to, if any.
enum class StuckBoard : std::uint8_t {
  none,
  silent,         // never answers
  firstByteOnly,  // answers with the first byte of a reply, and the rest never comes
};

struct StuckCall {
  const char* name;
  StuckBoard board;
  std::function<std::uint8_t(std::uint16_t stalledPort)> call;
};

void PrintTo(const StuckCall& stuck, std::ostream* out) { *out << stuck.name; }

class StuckSlot : public ::testing::TestWithParam<StuckCall> {};

TEST_P(StuckSlot, HoldsUpNoOtherSlotAndDisconnectEndsIt) {
  const StuckCall& stuck = GetParam();
  FakeBoard live;
  FakeBoard stuckBoard;
  stuckBoard.setDefaultAnswer(stuck.board == StuckBoard::firstByteOnly ? Answer::reply({0xF0}) : Answer::silence());
  stuckBoard.makeDeafToCloses();
  const StalledListener stalled;
  ASSERT_EQ(Connect(kLiveSlot, kLoopback, live.port()), 1);
  if (stuck.board != StuckBoard::none) {
    ASSERT_EQ(Connect(kStuckSlot, kLoopback, stuckBoard.port()), 1);
  }

  std::atomic<bool> finished{false};
  std::uint8_t stuckResult = 2;
  std::thread stuckThread([&] {
    stuckResult = stuck.call(stalled.port());
    finished = true;
  });
  if (stuck.board != StuckBoard::none) {
    EXPECT_TRUE(stuckBoard.waitForRequests(1)) << "the stuck call sent nothing";
  }

  Clock::duration longestLiveCall{};
  for (int call = 0; call < 10; ++call) {
    std::uint16_t word = 0;
    const auto start = Clock::now();
    EXPECT_EQ(AccessBoardRegister(kLiveSlot, 0, 0, 39, &word), 1);
    longestLiveCall = std::max(longestLiveCall, Clock::now() - start);
  }
  EXPECT_LT(longestLiveCall, kPrompt) << "a live slot waited for the stuck one";
  EXPECT_FALSE(finished.load()) << "the stuck call ended before the live calls did";

  // A Connect holds its socket in the slot from the start of its attempt; Disconnect finds it there.
  const auto disconnectStart = Clock::now();
  EXPECT_TRUE(waitUntil([] { return Disconnect(kStuckSlot) == 1; }, 5s));
  EXPECT_LT(Clock::now() - disconnectStart, kPrompt) << "Disconnect waited for the stuck call";
  EXPECT_TRUE(waitUntil([&] { return finished.load(); }, 5s));
  EXPECT_LT(Clock::now() - disconnectStart, kPrompt) << "the stuck call went on after Disconnect";
  stuckThread.join();
  EXPECT_EQ(stuckResult, 0);
  EXPECT_EQ(Disconnect(kStuckSlot), 0) << "the slot is empty after its Disconnect";
  EXPECT_EQ(Disconnect(kLiveSlot), 1);
}

std::array<std::uint8_t, 255> fullWrite{};

INSTANTIATE_TEST_SUITE_P(
    Situations, StuckSlot,
    ::testing::Values(StuckCall{"RegisterRead", StuckBoard::silent,
                                [](std::uint16_t) {
                                  std::uint16_t word = 0;
                                  return AccessBoardRegister(kStuckSlot, 0, 0, 39, &word);
                                }},
                      StuckCall{"RegisterReadWaitingForTheRestOfItsReply", StuckBoard::firstByteOnly,
                                [](std::uint16_t) {
                                  std::uint16_t word = 0;
                                  return AccessBoardRegister(kStuckSlot, 0, 0, 39, &word);
                                }},
                      StuckCall{"TwoAccessCall", StuckBoard::silent,
                                [](std::uint16_t) {
                                  std::uint8_t byte = 0;
                                  return EEPROM_Read(kStuckSlot, 0, 5, &byte);
                                }},
                      StuckCall{"FullI2cWrite", StuckBoard::silent,
                                [](std::uint16_t) {
                                  return I2C_Write(kStuckSlot, 0x10, 0xA0, fullWrite.data(), fullWrite.size(), 1, 1);
                                }},
                      StuckCall{"ConnectToStalledListener", StuckBoard::none,
                                [](std::uint16_t stalledPort) { return Connect(kStuckSlot, kLoopback, stalledPort); }}),
    [](const ::testing::TestParamInfo<StuckCall>& param) { return std::string(param.param.name); });

// Two threads write 255 bytes each over one slot, again and again: the board must see every
// call's four segments together and in order.
TEST(SameSlot, CallsFromTwoThreadsNeverInterleave) {
  constexpr std::uint16_t kSharedSlot = 30;
  constexpr int kRounds = 6;
  using protocol::kCountOffset;
  using protocol::kDataOffset;
  constexpr std::array<std::size_t, 4> kSegmentCounts{64, 64, 64, 63};
  FakeBoard board;
  ASSERT_EQ(Connect(kSharedSlot, kLoopback, board.port()), 1);
  std::vector<std::thread> writers;
  for (const std::uint8_t tag : {std::uint8_t{0xAA}, std::uint8_t{0xBB}}) {
    writers.emplace_back([tag] {
      std::array<std::uint8_t, 255> data{};
      data.fill(tag);
      for (int round = 0; round < kRounds; ++round) {
        EXPECT_EQ(I2C_Write(kSharedSlot, 0x10, 0xA0, data.data(), data.size(), 1, 1), 1);
      }
    });
  }
  for (std::thread& writer : writers) writer.join();
  EXPECT_EQ(Disconnect(kSharedSlot), 1);

  const std::vector<Request> requests = board.requests();
  ASSERT_EQ(requests.size(), 2 * kRounds * kSegmentCounts.size());
  for (std::size_t call = 0; call < requests.size() / kSegmentCounts.size(); ++call) {
    const std::uint8_t tag = requests[call * kSegmentCounts.size()].bytes[kDataOffset];
    for (std::size_t segment = 0; segment < kSegmentCounts.size(); ++segment) {
      const Request& request = requests[call * kSegmentCounts.size() + segment];
      SCOPED_TRACE(::testing::Message() << "call " << call << ", segment " << segment);
      EXPECT_EQ(request.bytes[kCountOffset], kSegmentCounts[segment]);
      EXPECT_EQ(request.bytes[kDataOffset], tag) << "another call's segment came in between";
    }
  }
}

}  // namespace
}  // namespace bravik::test
