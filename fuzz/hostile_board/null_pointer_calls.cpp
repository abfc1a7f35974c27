#include "hostile_board/calls.h"
#include "support/oracle.h"

namespace bravik::fuzz {

namespace {
constexpr int kNullPointerOdds = 32;  // one call in this many
}  // namespace

bool drawNullPointer(Session& session) { return session.input().ConsumeIntegralInRange(1, kNullPointerOdds) == 1; }

void checkRejectsNullPointer(Session& session, std::uint16_t index, const std::function<std::uint8_t()>& call) {
  using namespace std::chrono_literals;
  const CallOutcome outcome = session.run(index, {}, 0ms, call, Session::Success::decidedByCaller);
  require(outcome.flag == 0, "a null pointer argument gives 0");
}

}  // namespace bravik::fuzz
