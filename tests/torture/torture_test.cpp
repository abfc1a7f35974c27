// Every exported function in one scenario, with one system call of the scenario made to fail,
// come back short or be interrupted, for every call in turn. Nothing may crash or hang; an
// interrupted or shortened call must not change any result; and no call may ever report success
// with a wrong value.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <string>
#include <string_view>
#include <vector>

#include "Bravik.h"
#include "link/exchange.h"
#include "bravik_testing/exported_calls.h"
#include "bravik_testing/fake_board.h"
#include "torture/fault_injection.h"

namespace bravik::test {
namespace {

constexpr std::uint16_t kSlot = 77;
constexpr std::size_t kReplySize = protocol::kLongestTransfer;

// Every reply: a pattern that the word of a register read and an I2C read can be checked against.
Bytes boardReply() {
  Bytes reply(kReplySize);
  for (std::size_t i = 0; i < reply.size(); ++i) reply[i] = static_cast<std::uint8_t>(i * 7 + 3);
  return reply;
}

struct Outcome {
  std::string_view call;
  std::uint8_t flag;
  bool right;  // the output matches the board's reply (meaningful when flag is 1)
  std::chrono::steady_clock::duration took{};
  std::size_t sends = 0;  // the wrapped sends it made
};

// Connect, then every call that names a slot, Disconnect last.
std::vector<Outcome> runScenario(std::uint16_t port) {
  std::vector<Outcome> outcomes;
  const Bytes reply = boardReply();
  const std::uint8_t connected = Connect(kSlot, "127.0.0.1", port);
  outcomes.push_back({"Connect", connected, true});
  for (const calls::SlotCall& call : calls::kSlotCalls) {
    calls::Outputs out;
    const std::size_t sendsBefore = countedCalls("send");
    const auto start = std::chrono::steady_clock::now();
    // Each call runs in a statement of its own, before its output is checked.
    const std::uint8_t flag = call.call(kSlot, out);
    const auto took = std::chrono::steady_clock::now() - start;
    outcomes.push_back({call.name, flag, call.right(out, reply), took, countedCalls("send") - sendsBefore});
  }
  return outcomes;
}

class Torture : public ::testing::Test {
 protected:
  void SetUp() override {
    // No fault here leaves a board silent, so a long wait costs nothing and keeps a loaded machine
    // from failing a prompt reply.
    link::setReplyWaitForTesting(1000ms);
    board.setDefaultAnswer(Answer::reply(boardReply()));
  }
  void TearDown() override {
    disarmFaults();
    link::setReplyWaitForTesting(link::kReplyWait);
  }

  // Calls that the scenario makes when nothing goes wrong.
  std::size_t callsOfACleanRun() {
    armFaults(FaultKind::none, 0);
    const std::vector<Outcome> outcomes = runScenario(board.port());
    disarmFaults();
    for (const Outcome& outcome : outcomes) {
      EXPECT_EQ(outcome.flag, 1) << outcome.call;
      EXPECT_TRUE(outcome.right) << outcome.call;
    }
    return countedCalls();
  }

  FakeBoard board;
};

void runWithEveryCallFaulted(FakeBoard& board, std::size_t calls, FaultKind kind, bool resultsMustHold) {
  for (std::size_t k = 1; k <= calls; ++k) {
    armFaults(kind, k);
    const auto start = std::chrono::steady_clock::now();
    const std::vector<Outcome> outcomes = runScenario(board.port());
    const auto took = std::chrono::steady_clock::now() - start;
    const std::string where = faultedCall();
    disarmFaults();
    SCOPED_TRACE(::testing::Message() << "fault at call " << k << " (" << where << ")");
    EXPECT_LT(took, 5s) << "the scenario hung";
    for (const Outcome& outcome : outcomes) {
      if (outcome.flag == 1) {
        EXPECT_TRUE(outcome.right) << outcome.call << ": success with a wrong value";
      }
      const bool interruptedClose = outcome.call == "Disconnect" && where == "close";
      if (resultsMustHold && !interruptedClose) {
        EXPECT_EQ(outcome.flag, 1) << outcome.call;
      }
    }
    Disconnect(kSlot);  // in case the scenario's own Disconnect was the call that failed
  }
}

TEST_F(Torture, EveryCallFailingInTurn) { runWithEveryCallFaulted(board, callsOfACleanRun(), FaultKind::fail, false); }

TEST_F(Torture, EveryCallInterruptedInTurnChangesNoResult) {
  if (!canInject(FaultKind::interrupt)) GTEST_SKIP() << "the system's calls are never interrupted";
  runWithEveryCallFaulted(board, callsOfACleanRun(), FaultKind::interrupt, true);
}

TEST_F(Torture, EveryTransferCutShortInTurnChangesNoResult) {
  runWithEveryCallFaulted(board, callsOfACleanRun(), FaultKind::shortened, true);
}

// A send path that fills up from one send of the scenario on, with signals interrupting every
// blocked send: no exchange waits past its reply wait, so no call takes longer than the wait for
// each of its requests (their count from a clean run), with room for a busy machine far short of
// the full send path's length.
TEST_F(Torture, AFullSendPathWithSignalsKeepsEveryExchangeWithinItsWait) {
  if (!canInject(FaultKind::fullSendPath)) GTEST_SKIP() << "no signals on this system";
  link::setReplyWaitForTesting(kFullSendPathFor / 4);
  armFaults(FaultKind::none, 0);
  const std::vector<Outcome> clean = runScenario(board.port());
  disarmFaults();
  Disconnect(kSlot);
  std::size_t sends = 0;
  for (const Outcome& outcome : clean) sends += outcome.sends;
  // The scenario's first sends: single and two-access calls and an I2C write among them.
  constexpr std::size_t kFaultedSends = 6;
  for (std::size_t k = 1; k <= std::min(sends, kFaultedSends); ++k) {
    SCOPED_TRACE(::testing::Message() << "send path full from send " << k << " on");
    armFaultsOn(FaultKind::fullSendPath, "send", k);
    const std::vector<Outcome> outcomes = runScenario(board.port());
    disarmFaults();
    ASSERT_EQ(outcomes.size(), clean.size());
    for (std::size_t at = 0; at < outcomes.size(); ++at) {
      const auto bound = static_cast<long>(clean[at].sends) * (kFullSendPathFor / 4) + kFullSendPathFor / 5;
      EXPECT_LT(outcomes[at].took, bound) << outcomes[at].call;
      if (outcomes[at].flag == 1) {
        EXPECT_TRUE(outcomes[at].right) << outcomes[at].call;
      }
    }
    Disconnect(kSlot);
  }
}

// Text that is no address is refused before anything is dialled, yet the slot keeps the socket
// it opened, as a failed dial leaves it.
TEST_F(Torture, TextThatIsNoAddressIsNotDialled) {
  for (const char* text : {"not an address", "", "256.1.1.1", "1.2.3.4.5"}) {
    SCOPED_TRACE(text);
    armFaults(FaultKind::none, 0);
    const std::uint8_t flag = Connect(kSlot, text, board.port());
    const std::size_t dials = countedCalls("connect");
    disarmFaults();
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(dials, 0u);
    EXPECT_EQ(Disconnect(kSlot), 1);
  }
  EXPECT_EQ(board.connectionCount(), 0u);
  // The count sees a dial where there is one.
  armFaults(FaultKind::none, 0);
  EXPECT_EQ(Connect(kSlot, "127.0.0.1", board.port()), 1);
  const std::size_t dials = countedCalls("connect");
  disarmFaults();
  EXPECT_GE(dials, 1u);
  EXPECT_EQ(Disconnect(kSlot), 1);
}

// Whichever step of Connect fails, a socket it leaves in the slot (connected or not) keeps the
// reply wait: an exchange with a board that never answers gives 0 within the wait.
TEST_F(Torture, EverySocketLeftInASlotKeepsTheReplyWait) {
  FakeBoard silent;
  silent.setDefaultAnswer(Answer::silence());
  link::setReplyWaitForTesting(400ms);
  armFaults(FaultKind::none, 0);
  ASSERT_EQ(Connect(kSlot, "127.0.0.1", silent.port()), 1);
  const std::size_t connectCalls = countedCalls();
  disarmFaults();
  ASSERT_EQ(Disconnect(kSlot), 1);

  for (std::size_t k = 1; k <= connectCalls; ++k) {
    armFaults(FaultKind::fail, k);
    static_cast<void>(Connect(kSlot, "127.0.0.1", silent.port()));
    const std::string where = faultedCall();
    disarmFaults();
    SCOPED_TRACE(::testing::Message() << "Connect's call " << k << " (" << where << ") failed");

    std::atomic<bool> done{false};
    std::uint8_t flag = 2;
    std::thread reader([&] {
      std::uint16_t word = 0;
      flag = AccessBoardRegister(kSlot, 0, 0, 39, &word);
      done = true;
    });
    const auto giveUp = std::chrono::steady_clock::now() + 5s;
    while (!done && std::chrono::steady_clock::now() < giveUp) std::this_thread::sleep_for(1ms);
    const bool bounded = done;
    if (!bounded) static_cast<void>(Disconnect(kSlot));  // ends the wait, so that the test goes on
    reader.join();
    EXPECT_TRUE(bounded) << "the exchange waited past its bound";
    EXPECT_EQ(flag, 0);
    static_cast<void>(Disconnect(kSlot));
  }
}

}  // namespace
}  // namespace bravik::test
