#include "hostile_board/play.h"

#include <cstddef>
#include <vector>

#include "hostile_board/calls.h"

namespace bravik::fuzz {
namespace {

constexpr int kMostCallsPerInput = 24;

// Every kind of call once; the tables give some calls more weight than others.
std::vector<Call> allCalls() {
  std::vector<Call> calls;
  for (const auto group : {registerCalls(), i2cCalls(), networkCalls(), connectionCalls()}) {
    calls.insert(calls.end(), group.begin(), group.end());
  }
  return calls;
}

}  // namespace

void playSession(FuzzedDataProvider& input, HostileBoard& board, Lane lane) {
  static const std::vector<Call> calls = allCalls();
  Session session(input, board, lane);
  connectToBoard(session);
  for (int made = 0; made < kMostCallsPerInput && input.remaining_bytes() > 0; ++made) {
    calls[input.ConsumeIntegralInRange<std::size_t>(0, calls.size() - 1)](session);
  }
}

}  // namespace bravik::fuzz
