// Connect and Disconnect of the session's slot. Connect only ever dials 127.0.0.1: the other
// texts are ones that no IPv4 parser takes for an address.
#include "Bravik.h"
#include "hostile_board/calls.h"
#include "hostile_board/timing.h"
#include "link/slots.h"
#include "support/oracle.h"

namespace bravik::fuzz {
namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kLoopback = "127.0.0.1";
constexpr const char* kNotAddresses[] = {"", "localhost", "127.0.0.256", "1.2.3.4.5", "::1", "127.0.0.1x"};
constexpr std::uint16_t kSlotCount = 1024;

bool slotHoldsSocket(std::uint16_t index) { return bravik::link::socketInSlot(index) != bravik::platform::kNoSocket; }

// Runs a connection call through the board, so that any frame it sent would be seen.
std::uint8_t runConnectionCall(Session& session, bool opensLink, const std::function<std::uint8_t()>& call) {
  std::uint8_t flag = 0;
  Clock::duration took{};
  CallPlan plan;
  plan.opensLink = opensLink;
  const CallRecord record = session.board().serve(std::move(plan), [&] {
    const Clock::time_point start = Clock::now();
    flag = call();
    took = Clock::now() - start;
  });
  require(record.exchanges.empty() && record.strayFrames == 0, "Connect and Disconnect send no frame");
  require(took <= kCallSlack, "a loopback Connect or a Disconnect does not wait");
  return flag;
}

void connectAnyway(Session& session) {
  FuzzedDataProvider& input = session.input();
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
    const auto empty = static_cast<std::uint16_t>((session.slot() + 1) % kSlotCount);
    require(runConnectionCall(session, false, [&] { return Disconnect(empty); }) == 0,
            "Disconnect of an empty slot gives 0");
    return;
  }
  if (session.holds() == SlotHolds::nothing) {
    connectAnyway(session);
    return;
  }
  require(runConnectionCall(session, false, [&] { return Disconnect(session.slot()); }) == 1,
          "Disconnect of a slot that holds a socket gives 1");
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
