// A periodic signal (an interval timer, as profilers use) while an exchange waits for room to
// send on a full send path to a silent board: each interruption resumes the wait, never past the
// exchange's reply wait (3 s).
#include <gtest/gtest.h>

#include <csignal>
#include <sys/time.h>

#include "Bravik.h"
#include "link/slots.h"
#include "bravik_testing/send_path_board.h"

namespace bravik::test {
namespace {

using namespace std::chrono_literals;

constexpr std::uint16_t kSlot = 42;

void ignoreAlarm(int) {}

// SIGALRM every `interval` for the life of the object, without SA_RESTART, so that it interrupts
// a blocked send. Other threads started meanwhile do not take it.
class IntervalAlarm {
 public:
  explicit IntervalAlarm(std::chrono::milliseconds interval) {
    struct sigaction action {};
    action.sa_handler = ignoreAlarm;
    sigemptyset(&action.sa_mask);
    sigaction(SIGALRM, &action, &saved_);
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(interval).count();
    const timeval period{static_cast<time_t>(micros / 1'000'000), static_cast<suseconds_t>(micros % 1'000'000)};
    const itimerval timer{period, period};
    setitimer(ITIMER_REAL, &timer, nullptr);
  }
  ~IntervalAlarm() {
    const itimerval off{};
    setitimer(ITIMER_REAL, &off, nullptr);
    sigaction(SIGALRM, &saved_, nullptr);
  }
  IntervalAlarm(const IntervalAlarm&) = delete;
  IntervalAlarm& operator=(const IntervalAlarm&) = delete;

 private:
  struct sigaction saved_ {};
};

// The board's thread keeps SIGALRM blocked, so that every alarm lands in the library's call.
std::unique_ptr<SendPathBoard> startBoardWithoutAlarms() {
  sigset_t alarm;
  sigemptyset(&alarm);
  sigaddset(&alarm, SIGALRM);
  sigset_t previous;
  pthread_sigmask(SIG_BLOCK, &alarm, &previous);
  auto board = std::make_unique<SendPathBoard>(SendPathBoard::AfterStall::staySilent, 0ms);
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  return board;
}

TEST(SignalsDuringASend, APeriodicAlarmDoesNotStretchTheWaitForRoom) {
  const std::unique_ptr<SendPathBoard> board = startBoardWithoutAlarms();
  ASSERT_EQ(Connect(kSlot, "127.0.0.1", board->port()), 1);
  shrinkSendBuffer(link::socketInSlot(kSlot));
  std::uint8_t lastFlag = 1;
  StalledRun run;
  {
    const IntervalAlarm alarm(200ms);
    run = callUntilStalled(*board, kSlot, 1, [&] {
      std::uint16_t word = 0x1234;
      lastFlag = AccessBoardRegister(kSlot, 1, 0, 4, &word);
    });
  }
  EXPECT_TRUE(run.stalled) << "the send path never filled";
  EXPECT_LT(run.longestCall, 4500ms);
  EXPECT_EQ(lastFlag, 0);
  static_cast<void>(Disconnect(kSlot));
}

}  // namespace
}  // namespace bravik::test
