// The reply wait, shortened through the internal hook so that late and partial replies can be
// tried quickly: one deadline covers the whole gathering of a reply.
#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>

#include "Bravik.h"
#include "link/exchange.h"
#include "bravik_testing/board_test.h"

namespace bravik::test {
namespace {

// Long enough that a loaded machine still answers a prompt reply well within it.
constexpr auto kShortWait = 400ms;

class ReplyWait : public BoardTest {
 protected:
  void SetUp() override {
    link::setReplyWaitForTesting(kShortWait);
    BoardTest::SetUp();
  }
  void TearDown() override {
    BoardTest::TearDown();
    link::setReplyWaitForTesting(link::kReplyWait);
  }

  // Reads a register and reports the flag, the word and how long the call took.
  struct Timed {
    std::uint8_t flag;
    std::uint16_t word;
    std::chrono::steady_clock::duration took;
  };
  Timed timedRead(std::uint16_t reg) {
    std::uint16_t word = 0;
    const auto start = std::chrono::steady_clock::now();
    const std::uint8_t flag = AccessBoardRegister(kSlot, 0, 0, reg, &word);
    return {flag, word, std::chrono::steady_clock::now() - start};
  }
};

// A silent board is waited for exactly the reply wait: on a wait long enough for the socket's own
// time-out, on one kept by polling alone, and on the three seconds that a connection has when no
// test hook changed its wait.
struct WaitCase {
  std::chrono::milliseconds wait;
  bool setByHook;
};

void PrintTo(const WaitCase& c, std::ostream* out) { *out << c.wait.count() << " ms"; }

class ReplyWaitLength : public ::testing::TestWithParam<WaitCase> {
 protected:
  void TearDown() override { link::setReplyWaitForTesting(link::kReplyWait); }
};

TEST_P(ReplyWaitLength, SilenceIsWaitedForTheWholeWaitAndNoLonger) {
  const auto [wait, setByHook] = GetParam();
  if (setByHook) link::setReplyWaitForTesting(wait);
  FakeBoard board;
  board.setDefaultAnswer(Answer::silence());
  ASSERT_EQ(Connect(21, kLoopback, board.port()), 1);
  // The default wait is long: once is enough there.
  const int attempts = setByHook ? 3 : 1;
  for (int attempt = 0; attempt < attempts; ++attempt) {
    std::uint16_t word = 0;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(AccessBoardRegister(21, 0, 0, 1, &word), 0);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_GE(took, wait);
    // Room for a busy machine, and still short of a wait that starts over once or of a system
    // time-out rounded up by an eighth.
    EXPECT_LT(took, wait + 200ms);
  }
  EXPECT_EQ(Disconnect(21), 1);
}

INSTANTIATE_TEST_SUITE_P(Waits, ReplyWaitLength,
                         ::testing::Values(WaitCase{60ms, true}, WaitCase{400ms, true}, WaitCase{3000ms, false}),
                         [](const ::testing::TestParamInfo<WaitCase>& param) {
                           return std::to_string(param.param.wait.count()) + "ms" +
                                  (param.param.setByHook ? "" : "ByDefault");
                         });

TEST_F(ReplyWait, OneDeadlineCoversAllPieces) {
  // Each gap is shorter than the wait, all of them together are not.
  board.script(Answer::inPieces({{0x00}, {0x01}, {0x02}}, 300ms));
  const Timed split = timedRead(1);
  EXPECT_EQ(split.flag, 0);
  EXPECT_LT(split.took, 2 * 300ms);
}

TEST_F(ReplyWait, PiecesWithinTheWaitSucceed) {
  board.script(Answer::inPieces({{0x00}, {0x01}, {0x02}}, 40ms));
  const Timed split = timedRead(1);
  EXPECT_EQ(split.flag, 1);
  EXPECT_EQ(split.word, 0x0201);
}

}  // namespace
}  // namespace bravik::test
