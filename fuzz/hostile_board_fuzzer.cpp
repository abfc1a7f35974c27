// Fuzzes every exported function against a hostile board: an in-process loopback listener whose
// reply bytes, reply lengths, cuts into pieces, pauses, late bytes and closes all come from the
// fuzzer's input. The library is the static build with its reply wait shortened, so that a
// silent board costs milliseconds; oracles check results against what the board really sent.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "hostile_board/calls.h"
#include "hostile_board/hostile_board.h"
#include "hostile_board/session.h"
#include "hostile_board/timing.h"
#include "link/exchange.h"

namespace {

using namespace bravik::fuzz;

constexpr int kMostCallsPerInput = 24;

// Every kind of call once; the tables give some calls more weight than others.
std::vector<Call> allCalls() {
  std::vector<Call> calls;
  for (const auto group : {registerCalls(), i2cCalls(), networkCalls(), connectionCalls()}) {
    calls.insert(calls.end(), group.begin(), group.end());
  }
  return calls;
}

HostileBoard& theBoard() {
  static HostileBoard board;
  return board;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  // Applies to the connections opened from now on: every input opens its own.
  bravik::link::setReplyWaitForTesting(kReplyWait);
  (void)theBoard();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::vector<Call> calls = allCalls();
  FuzzedDataProvider input(data, size);
  Session session(input, theBoard());
  connectToBoard(session);
  for (int made = 0; made < kMostCallsPerInput && input.remaining_bytes() > 0; ++made) {
    calls[input.ConsumeIntegralInRange<std::size_t>(0, calls.size() - 1)](session);
  }
  return 0;
}
