// Eight threads on eight slots of one board that holds back the last byte of every reply (after
// the first of its kind and count) until its next request or 10 ms: mixed calls, every value read
// back checked. The threads meet on the
// exchange record's lock again and again as their held tails come due together, which is where a
// lock whose waiter can miss its wake-up leaves a call asleep for good. No call may stall, none
// may succeed with a wrong value, and nearly all succeed. One pass by default; BRAVIK_HELD_TAIL_PASSES=50 runs fifty.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "bravik_testing/held_tail_board.h"

namespace bravik::test {
namespace {

int passesWanted() {
  const char* text = std::getenv("BRAVIK_HELD_TAIL_PASSES");  // NOLINT(concurrency-mt-unsafe)
  const int passes = text == nullptr ? 1 : std::atoi(text);   // NOLINT(cert-err34-c)
  return passes > 0 ? passes : 1;
}

TEST(HeldTails, EightThreadsNeverStallAndNeverSucceedWithAWrongValue) {
  const HeldTailBoard board;
  const int passes = passesWanted();
  for (int pass = 0; pass < passes; ++pass) {
    SCOPED_TRACE("pass " + std::to_string(pass + 1) + " of " + std::to_string(passes));
    const StressResult result = runHeldTailStress(board.port(), StressRun{});
    ASSERT_EQ(result.stalled, 0u) << "a call outlasted the stall bound";
    EXPECT_EQ(result.wrong, 0u);
    // A tail that a busy machine (or valgrind) delays past the 30 ms settle fails its call, as
    // the header says; that may happen, but to few calls.
    EXPECT_LE(result.failed, result.calls / 20);
    EXPECT_EQ(result.calls, StressRun{}.threads * StressRun{}.callsPerThread);
    // Each exchange is bounded by the reply wait; a two-access call makes two.
    EXPECT_LE(result.longestCall, std::chrono::seconds{7});
  }
}

}  // namespace
}  // namespace bravik::test
