// Connect and Disconnect of the session's slot. Connect only ever dials 127.0.0.1: the other
// texts are ones that no IPv4 parser takes for an address.
#include "Bravik.h"
#include "hostile_board/calls.h"
#include "hostile_board/timing.h"
#include "link/slots.h"
#include "platform/socket_platform.h"
#include "support/oracle.h"

namespace bravik::fuzz {
namespace {

constexpr const char* kLoopback = "127.0.0.1";
constexpr const char* kNotAddresses[] = {"", "localhost", "127.0.0.256", "1.2.3.4.5", "::1", "127.0.0.1x"};
constexpr std::uint16_t kSlotCount = 1024;

bool slotHoldsSocket(std::uint16_t index) { return bravik::link::socketInSlot(index) != bravik::platform::kNoSocket; }

// Runs a connection call through the board, so that any frame it sent would be seen.
std::uint8_t runConnectionCall(Session& session, bool opensLink, const std::function<std::uint8_t()>& call,
                               const SocketFaults& faults = {}) {
  std::uint8_t flag = 0;
  platform::Clock::duration took{};
  CallPlan plan;
  plan.opensLink = opensLink;
  plan.faults = faults;
  const CallRecord record = session.board().serve(std::move(plan), [&] {
    const platform::Deadline start = platform::now();
    flag = call();
    took = platform::now() - start;
  });
  require(record.exchanges.empty() && record.strayFrames == 0, "Connect and Disconnect send no frame");
  require(took <= faults.handshake + kCallSlack,
          "a loopback Connect waits only for its handshake, a Disconnect not at all");
  return flag;
}

constexpr std::chrono::milliseconds kLongestHandshake{2000};

// Connects the session's slot while one of the library's socket calls fails, or while the
// handshake takes its time.
void connectThroughFault(Session& session) {
  FuzzedDataProvider& input = session.input();
  const std::uint16_t slot = session.slot();
  const std::uint16_t port = session.board().port();
  const auto connect = [&] { return Connect(slot, kLoopback, port); };
  SocketFaults faults;
  switch (input.ConsumeIntegralInRange(0, 3)) {
    case 0:
      faults.noSocket = true;
      require(runConnectionCall(session, false, connect, faults) == 0, "Connect without a socket gives 0");
      require(!slotHoldsSocket(slot), "a Connect that got no socket leaves the slot empty");
      session.setHolds(SlotHolds::nothing);
      return;
    case 1:
      faults.bindFails = true;
      require(runConnectionCall(session, false, connect, faults) == 0, "Connect whose bind fails gives 0");
      require(slotHoldsSocket(slot), "a failed Connect leaves its socket in the slot");
      session.setHolds(SlotHolds::deadSocket);
      return;
    case 2:
      // The connection stands: its exchanges poll, and are kept to the reply wait all the same.
      faults.prepareFails = true;
      require(runConnectionCall(session, true, connect, faults) == 0,
              "Connect whose socket cannot be prepared gives 0");
      require(slotHoldsSocket(slot), "a connected socket that could not be prepared stays in the slot");
      session.setHolds(SlotHolds::boardLink);
      return;
    default:
      faults.handshake = std::chrono::milliseconds{input.ConsumeIntegralInRange<int>(1, kLongestHandshake.count())};
      require(runConnectionCall(session, true, connect, faults) == 1, "Connect after a slow handshake gives 1");
      session.setHolds(SlotHolds::boardLink);
  }
}

void connectAnyway(Session& session) {
  FuzzedDataProvider& input = session.input();
  if (session.board().injectsFaults() && input.ConsumeIntegralInRange(0, 3) == 0) {
    connectThroughFault(session);
    return;
  }
  switch (input.ConsumeIntegralInRange(0, 7)) {
    case 0: {
      const std::uint16_t port = session.board().refusingPort();
      require(runConnectionCall(session, false, [&] { return Connect(session.slot(), kLoopback, port); }) == 0,
              "a refused connection gives 0");
      require(slotHoldsSocket(session.slot()), "a refused connection leaves its socket in the slot");
      session.setHolds(SlotHolds::deadSocket);
      return;
    }
    case 1: {
      const char* text = kNotAddresses[input.ConsumeIntegralInRange<std::size_t>(0, std::size(kNotAddresses) - 1)];
      const std::uint16_t port = session.board().port();
      require(runConnectionCall(session, false, [&] { return Connect(session.slot(), text, port); }) == 0,
              "text that is no IPv4 address gives 0");
      session.setHolds(slotHoldsSocket(session.slot()) ? SlotHolds::deadSocket : SlotHolds::nothing);
      return;
    }
    case 2: {
      const std::uint16_t port = session.board().port();
      require(runConnectionCall(session, false, [&] { return Connect(session.slot(), nullptr, port); }) == 0,
              "Connect with a null text gives 0");
      session.setHolds(slotHoldsSocket(session.slot()) ? SlotHolds::deadSocket : SlotHolds::nothing);
      return;
    }
    case 3: {
      const auto index = input.ConsumeIntegralInRange<std::uint16_t>(kSlotCount, UINT16_MAX);
      require(runConnectionCall(session, false, [&] { return Connect(index, kLoopback, session.board().port()); }) == 0,
              "Connect of an index out of range gives 0");
      return;
    }
    default: connectToBoard(session);
  }
}

void connectOrDisconnect(Session& session) {
  if (session.input().ConsumeIntegralInRange(0, 7) == 0) {
    const std::uint16_t empty = session.emptySlot();
    require(runConnectionCall(session, false, [&] { return Disconnect(empty); }) == 0,
            "Disconnect of an empty slot gives 0");
    return;
  }
  if (session.holds() == SlotHolds::nothing) {
    connectAnyway(session);
    return;
  }
  SocketFaults faults;
  faults.closeFails = session.board().injectsFaults() && session.input().ConsumeIntegralInRange(0, 7) == 0;
  require(runConnectionCall(
              session, false, [&] { return Disconnect(session.slot()); }, faults) == (faults.closeFails ? 0 : 1),
          "Disconnect of a slot that holds a socket gives 1, or 0 when the close reports an error");
  require(!slotHoldsSocket(session.slot()), "the slot is empty after Disconnect");
  session.setHolds(SlotHolds::nothing);
}

constexpr Call kConnectionCalls[] = {connectOrDisconnect};

}  // namespace

std::span<const Call> connectionCalls() { return kConnectionCalls; }

void connectToBoard(Session& session) {
  const std::uint16_t port = session.board().port();
  require(runConnectionCall(session, true, [&] { return Connect(session.slot(), kLoopback, port); }) == 1,
          "Connect to a listening loopback board gives 1");
  session.setHolds(SlotHolds::boardLink);
}

}  // namespace bravik::fuzz
