// A full send path: the board stops reading, the library's requests fill the connection, and the
// exchange that meets it waits for room, the board draining it late or never. Each exchange still
// ends within its reply wait (3 s); the limits below leave a busy machine room and are still far
// from a wait that starts over. A Disconnect from another thread ends a wait for room at once.
#include <gtest/gtest.h>

#include <thread>

#include "Bravik.h"
#include "link/slots.h"
#include "bravik_testing/send_path_board.h"

namespace bravik::test {
namespace {

using namespace std::chrono_literals;

constexpr std::uint16_t kSlot = 41;
constexpr auto kOneExchangeLimit = 4500ms;
constexpr auto kTwoExchangeLimit = 7500ms;

TEST(FullSendPath, DrainedLateInTheCallEveryExchangeEndsWithinTheWait) {
  struct Case {
    const char* name;
    std::size_t exchanges;
    std::chrono::milliseconds limit;
    std::function<void()> call;
  };
  const Case cases[] = {
      {"register write", 1, kOneExchangeLimit,
       [] {
         std::uint16_t word = 0x1234;
         static_cast<void>(AccessBoardRegister(kSlot, 1, 0, 4, &word));
       }},
      {"EEPROM_Read", 2, kTwoExchangeLimit,
       [] {
         std::uint8_t byte = 0;
         static_cast<void>(EEPROM_Read(kSlot, 0, 5, &byte));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Reading again late in the exchange that meets the full path, a little at a time.
    SendPathBoard board(SendPathBoard::AfterStall::drainLate, 2000ms);
    ASSERT_EQ(Connect(kSlot, "127.0.0.1", board.port()), 1);
    shrinkSendBuffer(link::socketInSlot(kSlot));
    const StalledRun run = callUntilStalled(board, kSlot, c.exchanges, c.call);
    EXPECT_TRUE(run.stalled) << "the send path never filled";
    EXPECT_LT(run.longestCall, c.limit);
    static_cast<void>(Disconnect(kSlot));
  }
}

TEST(FullSendPath, NeverDrainedTheExchangeFailsWithinTheWait) {
  SendPathBoard board(SendPathBoard::AfterStall::staySilent, 0ms);
  ASSERT_EQ(Connect(kSlot, "127.0.0.1", board.port()), 1);
  shrinkSendBuffer(link::socketInSlot(kSlot));
  std::uint8_t lastFlag = 1;
  const StalledRun run = callUntilStalled(board, kSlot, 1, [&] {
    std::uint16_t word = 0x1234;
    lastFlag = AccessBoardRegister(kSlot, 1, 0, 4, &word);
  });
  EXPECT_TRUE(run.stalled) << "the send path never filled";
  EXPECT_LT(run.longestCall, kOneExchangeLimit);
  EXPECT_EQ(lastFlag, 0);
  static_cast<void>(Disconnect(kSlot));
}

// The call after the one that met the full path finds it full from its start, and waits for room
// until a Disconnect from another thread ends the wait, at once: long before the wait would end.
TEST(FullSendPath, DisconnectFromAnotherThreadEndsTheWaitForRoom) {
  constexpr auto kBeforeDisconnect = 200ms;
  constexpr auto kPrompt = 1s;
  SendPathBoard board(SendPathBoard::AfterStall::staySilent, 0ms);
  ASSERT_EQ(Connect(kSlot, "127.0.0.1", board.port()), 1);
  shrinkSendBuffer(link::socketInSlot(kSlot));
  bool disconnected = false;
  std::uint8_t flag = 2;
  std::chrono::steady_clock::duration afterDisconnect{};
  const StalledRun run = callUntilStalled(board, kSlot, 1, [&] {
    std::uint16_t word = 0x1234;
    if (!board.stalled() || disconnected) {
      static_cast<void>(AccessBoardRegister(kSlot, 1, 0, 4, &word));
      return;
    }
    disconnected = true;
    std::chrono::steady_clock::time_point disconnectStart;
    std::thread disconnecter([&] {
      std::this_thread::sleep_for(kBeforeDisconnect);
      disconnectStart = std::chrono::steady_clock::now();
      EXPECT_EQ(Disconnect(kSlot), 1);
    });
    flag = AccessBoardRegister(kSlot, 1, 0, 4, &word);
    const auto returned = std::chrono::steady_clock::now();
    disconnecter.join();
    afterDisconnect = returned - disconnectStart;
  });
  ASSERT_TRUE(run.stalled) << "the send path never filled";
  ASSERT_TRUE(disconnected);
  EXPECT_EQ(flag, 0);
  EXPECT_GT(afterDisconnect, std::chrono::steady_clock::duration::zero()) << "the call did not wait for room";
  EXPECT_LT(afterDisconnect, kPrompt) << "the wait for room went on after Disconnect";
  static_cast<void>(Disconnect(kSlot));
}

}  // namespace
}  // namespace bravik::test
