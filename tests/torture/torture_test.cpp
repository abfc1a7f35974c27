// Every exported function in one scenario, with one system call of the scenario made to fail,
// come back short or be interrupted, for every call in turn. Nothing may crash or hang; an
// interrupted or shortened call must not change any result; and no call may ever report success
// with a wrong value.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <cstring>
#include <string>
#include <vector>

#include "Bravik.h"
#include "link/exchange.h"
#include "support/fake_board.h"
#include "torture/fault_injection.h"

namespace bravik::test {
namespace {

constexpr std::uint16_t kSlot = 77;
constexpr std::uint8_t kLow = 10;
constexpr std::uint8_t kHigh = 20;
constexpr std::uint16_t kWord = kLow | kHigh << 8;
constexpr std::size_t kReplySize = 255;

// Every reply: the word in bytes 1 and 2, and a pattern an I2C read can be checked against.
Bytes boardReply() {
  Bytes reply(kReplySize);
  for (std::size_t i = 0; i < reply.size(); ++i) reply[i] = static_cast<std::uint8_t>(i * 7 + 3);
  reply[1] = kLow;
  reply[2] = kHigh;
  return reply;
}

struct Outcome {
  std::string call;
  std::uint8_t flag;
  bool right;  // the output matches the board's reply (meaningful when flag is 1)
};

std::vector<Outcome> runScenario(std::uint16_t port) {
  std::vector<Outcome> outcomes;
  auto note = [&](const char* call, std::uint8_t flag, bool right = true) { outcomes.push_back({call, flag, right}); };
  // Each call runs in a statement of its own, before its output is checked.
  std::uint8_t flag = 0;
  const Bytes reply = boardReply();

  flag = Connect(kSlot, "127.0.0.1", port);
  note("Connect", flag);
  std::uint16_t word = 0;
  flag = AccessBoardRegister(kSlot, 0, 3, 100, &word);
  note("AccessBoardRegister read", flag, word == kWord);
  word = 0x5555;
  flag = AccessBoardRegister(kSlot, 1, 3, 100, &word);
  note("AccessBoardRegister write", flag, word == 0x5555);

  using Reading = std::uint8_t (*)(std::uint16_t, std::uint8_t, double*);
  const struct {
    const char* name;
    Reading function;
    double expected;
  } readings[] = {
      {"Get_VCC", Get_VCC, kWord / 256.0},
      {"Get_VCC1", Get_VCC1, kWord / 256.0},
      {"Get_VCCTX", Get_VCCTX, kWord / 256.0},
      {"Get_VCCRX", Get_VCCRX, kWord / 256.0},
      {"GetCurrent_sens", GetCurrent_sens, kWord},
      {"GetCurrent_sens_VCC1", GetCurrent_sens_VCC1, kWord},
      {"GetCurrent_sens_VCCTX", GetCurrent_sens_VCCTX, kWord},
      {"GetCurrent_sens_VCCRX", GetCurrent_sens_VCCRX, kWord},
      {"Get_temperature", Get_temperature, kWord},
  };
  for (const auto& reading : readings) {
    double value = -1;
    flag = reading.function(kSlot, 1, &value);
    note(reading.name, flag, value == reading.expected);
  }

  flag = SetPort(kSlot, 0, 5);
  note("SetPort", flag);
  std::uint16_t port16 = 0;
  flag = GetPort(kSlot, 0, &port16);
  note("GetPort", flag, port16 == kWord);
  flag = SetPower(kSlot, 0, 3300);
  note("SetPower", flag);
  flag = Set_Module_VCC(kSlot, 0, 3.3F);
  note("Set_Module_VCC", flag);
  flag = Set_VCC_noise_amplitude(kSlot, 0, 10);
  note("Set_VCC_noise_amplitude", flag);
  flag = Set_VCC_noise_frequency(kSlot, 0, 100000);
  note("Set_VCC_noise_frequency", flag);
  flag = EEPROM_Write(kSlot, 0, 12, 0xAB);
  note("EEPROM_Write", flag);
  std::uint8_t byte = 0;
  flag = EEPROM_Read(kSlot, 0, 12, &byte);
  note("EEPROM_Read", flag, byte == kLow);

  std::uint8_t buffer[40] = {};
  flag = I2C_Read(kSlot, 0, 0x50, sizeof buffer, buffer, 1, 1);
  note("I2C_Read", flag, std::memcmp(buffer, reply.data(), sizeof buffer) == 0);
  std::uint8_t data[130] = {};
  flag = I2C_Write(kSlot, 0, 0x50, data, sizeof data, 1, 1);
  note("I2C_Write", flag);

  flag = ChangeIPConfiguration(kSlot, "10.0.0.2");
  note("ChangeIPConfiguration", flag);
  flag = SetEthIPMask(kSlot, "255.255.0.0");
  note("SetEthIPMask", flag);
  flag = SetEthIPGateway(kSlot, "10.0.0.1");
  note("SetEthIPGateway", flag);
  using Reader = std::uint8_t (*)(std::uint16_t, char*);
  const struct {
    const char* name;
    Reader function;
  } readers[] = {{"readIPConfiguration", readIPConfiguration}, {"readIPMask", readIPMask}, {"readGateway", readGateway}};
  for (const auto& reader : readers) {
    char text[16];
    std::memset(text, '#', sizeof text);
    flag = reader.function(kSlot, text);
    note(reader.name, flag, std::strcmp(text, "10.20.10.20") == 0 && text[15] == '#');
  }

  flag = Disconnect(kSlot);
  note("Disconnect", flag);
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

TEST_F(Torture, EveryCallFailingInTurn) {
  runWithEveryCallFaulted(board, callsOfACleanRun(), FaultKind::fail, false);
}

TEST_F(Torture, EveryCallInterruptedInTurnChangesNoResult) {
  if (!canInject(FaultKind::interrupt)) GTEST_SKIP() << "the system's calls are never interrupted";
  runWithEveryCallFaulted(board, callsOfACleanRun(), FaultKind::interrupt, true);
}

TEST_F(Torture, EveryTransferCutShortInTurnChangesNoResult) {
  runWithEveryCallFaulted(board, callsOfACleanRun(), FaultKind::shortened, true);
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
