// N threads on N boards: every board is a bench board serving on a thread of its own, so the
// board side grows with the threads and answers at once; what differs between the contenders is
// the client alone.
//
// A live slot beside a stuck one: each round the stuck slot's call is started on a thread of its
// own, the live batch runs while it waits, and then a Disconnect from the measuring thread ends
// the wait, so that a round takes as long as its batch rather than the reply time-out. A stuck
// call that returned before that Disconnect did not wait through the batch, and the figure says so.
#include "threads/thread_figures.h"

#include <Bravik.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "library/slot_connection.h"
#include "support/boards.h"
#include "support/raw_client.h"

namespace bravik::bench {
namespace {

constexpr std::size_t kWarmUpCalls = 50;

// N threads on N boards.

struct Boards {
  std::vector<std::unique_ptr<BenchBoard>> boards;
  std::vector<std::unique_ptr<ConnectedSlots>> slots;  // slot t on board t
  std::vector<RawClient> raw;                          // client t on board t

  explicit Boards(std::size_t count) {
    for (std::size_t board = 0; board < count; ++board) {
      boards.push_back(std::make_unique<BenchBoard>());
      slots.push_back(std::make_unique<ConnectedSlots>(static_cast<std::uint16_t>(board), 1, boards.back()->port()));
      raw.emplace_back(boards.back()->port());
    }
  }
};

// One batch of `calls` reads on every thread at once; the seconds it took, or a negative value
// when a call failed.
template <typename Read>
double batch(std::size_t threads, std::size_t calls, Read read) {
  std::atomic<bool> failed{false};
  const double seconds = secondsTogether(threads, [&](std::size_t thread) {
    bool allSucceeded = true;
    for (std::size_t call = 0; call < calls; ++call) allSucceeded = read(thread) && allSucceeded;
    if (!allSucceeded) failed = true;
  });
  return failed ? -1.0 : seconds;
}

// A live slot beside a stuck one.

constexpr std::uint16_t kStuckSlot = 0;
constexpr std::uint16_t kLiveSlot = 1;
// Time for the stuck call, once started, to send its request and begin its wait.
constexpr auto kSettle = std::chrono::milliseconds(20);

double microsecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

// Times each of `calls` reads on the live slot into `times`; false when one failed.
bool timedLiveCalls(std::size_t calls, std::vector<double>& times) {
  for (std::size_t call = 0; call < calls; ++call) {
    const Clock::time_point start = Clock::now();
    if (!readMeasuredRegister(kLiveSlot)) return false;
    times.push_back(microsecondsSince(start));
  }
  return true;
}

class StuckRounds {
 public:
  explicit StuckRounds(std::uint16_t silentPort) : silentPort_(silentPort) {}

  // One live batch while the stuck slot waits; an error text, or empty.
  std::string run(std::size_t calls, std::vector<double>& times) {
    if (!common::connectSlot(kStuckSlot, kLoopbackText, silentPort_)) {
      return "the stuck slot could not connect to the silent board";
    }
    std::atomic<bool> started{false};
    std::uint8_t stuckResult = 1;
    Clock::time_point stuckReturned;
    std::thread stuck([&] {
      started = true;
      stuckResult = static_cast<std::uint8_t>(readMeasuredRegister(kStuckSlot));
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

ParallelBoardsFigure measureParallelBoards(std::size_t threads, const ParallelBoardsSize& size) {
  ParallelBoardsFigure figure;
  figure.threads = threads;
  Boards boards(threads);
  const RequestBytes request = registerReadRequest(kMeasuredRegister);
  const auto library = [](std::size_t thread) { return readMeasuredRegister(static_cast<std::uint16_t>(thread)); };
  const auto raw = [&](std::size_t thread) { return boards.raw[thread].exchange(request, kRegisterReadReplySize); };

  if (batch(threads, kWarmUpCalls, library) < 0 || batch(threads, kWarmUpCalls, raw) < 0) {
    figure.error = "warm-up failed";
    return figure;
  }
  std::vector<double> librarySeconds;
  std::vector<double> rawSeconds;
  for (std::size_t round = 0; round < size.rounds; ++round) {
    const bool libraryFirst = round % 2 == 0;
    const double first =
        libraryFirst ? batch(threads, size.callsPerThread, library) : batch(threads, size.callsPerThread, raw);
    const double second =
        libraryFirst ? batch(threads, size.callsPerThread, raw) : batch(threads, size.callsPerThread, library);
    if (first < 0 || second < 0) {
      figure.error = "a call failed";
      return figure;
    }
    librarySeconds.push_back(libraryFirst ? first : second);
    rawSeconds.push_back(libraryFirst ? second : first);
  }

  const auto calls = static_cast<double>(threads * size.callsPerThread);
  std::vector<double> libraryRates;
  std::vector<double> rawRates;
  std::vector<double> ratios;
  for (std::size_t round = 0; round < librarySeconds.size(); ++round) {
    libraryRates.push_back(calls / librarySeconds[round]);
    rawRates.push_back(calls / rawSeconds[round]);
    ratios.push_back(rawSeconds[round] / librarySeconds[round]);
  }
  figure.libraryCallsPerSecond = median(libraryRates);
  figure.rawCallsPerSecond = median(rawRates);
  figure.ratio = median(ratios);
  return figure;
}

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
