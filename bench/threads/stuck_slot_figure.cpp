// Each round the stuck slot's call is started on a thread of its own, the live batch runs while
// it waits, and then a Disconnect from the measuring thread ends the wait, so that a round takes
// as long as its batch rather than the reply time-out. A stuck call that returned before that
// Disconnect did not wait through the batch, and the figure says so.
#include "threads/stuck_slot_figure.h"

#include <Bravik.h>

#include <atomic>
#include <thread>
#include <vector>

#include "support/bench_board.h"
#include "support/connected_slots.h"
#include "support/silent_board.h"

namespace bravik::bench {
namespace {

constexpr std::uint16_t kStuckSlot = 0;
constexpr std::uint16_t kLiveSlot = 1;
constexpr std::uint16_t kBank = 0;
constexpr std::uint16_t kRegister = 16;
constexpr std::uint16_t kRead = 0;
constexpr std::size_t kWarmUpCalls = 50;
// Time for the stuck call, once started, to send its request and begin its wait.
constexpr auto kSettle = std::chrono::milliseconds(20);

bool readSlot(std::uint16_t slot) noexcept {
  std::uint16_t word = 0;
  return AccessBoardRegister(slot, kRead, kBank, kRegister, &word) == 1;
}

double microsecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

// Times each of `calls` reads on the live slot into `times`; false when one failed.
bool timedLiveCalls(std::size_t calls, std::vector<double>& times) {
  for (std::size_t call = 0; call < calls; ++call) {
    const Clock::time_point start = Clock::now();
    if (!readSlot(kLiveSlot)) return false;
    times.push_back(microsecondsSince(start));
  }
  return true;
}

class StuckRounds {
 public:
  explicit StuckRounds(std::uint16_t silentPort) : silentPort_(silentPort) {}

  // One live batch while the stuck slot waits; an error text, or empty.
  std::string run(std::size_t calls, std::vector<double>& times) {
    if (Connect(kStuckSlot, kLoopbackText, silentPort_) != 1) {
      Disconnect(kStuckSlot);
      return "the stuck slot could not connect to the silent board";
    }
    std::atomic<bool> started{false};
    std::uint8_t stuckResult = 1;
    Clock::time_point stuckReturned;
    std::thread stuck([&] {
      started = true;
      stuckResult = static_cast<std::uint8_t>(readSlot(kStuckSlot));
      stuckReturned = Clock::now();
    });
    while (!started) std::this_thread::yield();
    std::this_thread::sleep_for(kSettle);

    const bool liveSucceeded = timedLiveCalls(calls, times);
    const Clock::time_point disconnectStart = Clock::now();
    Disconnect(kStuckSlot);
    const double disconnectMs = microsecondsSince(disconnectStart) / 1000;
    stuck.join();

    if (!liveSucceeded) return "a live call failed";
    if (stuckResult != 0) return "the call on the silent board succeeded";
    if (stuckReturned < disconnectStart) return "the stuck call returned before the live batch was done";
    longestDisconnectMs = std::max(longestDisconnectMs, disconnectMs);
    const double returnMs = std::chrono::duration<double, std::milli>(stuckReturned - disconnectStart).count();
    longestStuckReturnMs = std::max(longestStuckReturnMs, returnMs);
    return {};
  }

  double longestDisconnectMs = 0;
  double longestStuckReturnMs = 0;

 private:
  std::uint16_t silentPort_;
};

}  // namespace

StuckSlotFigure measureStuckSlot(const StuckSlotSize& size) {
  StuckSlotFigure figure;
  const BenchBoard live;
  const SilentBoard silent;
  const ConnectedSlots liveSlot(kLiveSlot, 1, live.port());
  std::vector<double> warmUp;
  if (!timedLiveCalls(kWarmUpCalls, warmUp)) {
    figure.error = "warm-up failed";
    return figure;
  }

  StuckRounds stuck(silent.port());
  std::vector<double> alone;
  std::vector<double> besideStuck;
  for (std::size_t round = 0; round < size.rounds; ++round) {
    const bool aloneFirst = round % 2 == 0;
    if (aloneFirst && !timedLiveCalls(size.callsPerBatch, alone)) figure.error = "a live call failed";
    if (figure.error.empty()) figure.error = stuck.run(size.callsPerBatch, besideStuck);
    if (figure.error.empty() && !aloneFirst && !timedLiveCalls(size.callsPerBatch, alone))
      figure.error = "a live call failed";
    if (!figure.error.empty()) return figure;
  }
  figure.alone = summarise(alone);
  figure.besideStuck = summarise(besideStuck);
  figure.longestDisconnectMs = stuck.longestDisconnectMs;
  figure.longestStuckReturnMs = stuck.longestStuckReturnMs;
  return figure;
}

}  // namespace bravik::bench
