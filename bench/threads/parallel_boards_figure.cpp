// Every board is a bench board serving on a thread of its own, so the board side grows with the
// threads and answers at once; what differs between the contenders is the client alone.
#include "threads/parallel_boards_figure.h"

#include <Bravik.h>

#include <atomic>
#include <memory>
#include <vector>

#include "support/bench_board.h"
#include "support/connected_slots.h"
#include "support/raw_client.h"
#include "support/statistics.h"
#include "threads/call_statistics.h"

namespace bravik::bench {
namespace {

constexpr std::uint16_t kBank = 0;
constexpr std::uint16_t kRegister = 16;
constexpr std::uint16_t kRead = 0;
constexpr std::size_t kWarmUpCalls = 50;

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

}  // namespace

ParallelBoardsFigure measureParallelBoards(std::size_t threads, const ParallelBoardsSize& size) {
  ParallelBoardsFigure figure;
  figure.threads = threads;
  Boards boards(threads);
  const RequestBytes request = registerReadRequest(kRegister);
  const auto library = [](std::size_t thread) {
    std::uint16_t word = 0;
    return AccessBoardRegister(static_cast<std::uint16_t>(thread), kRead, kBank, kRegister, &word) == 1;
  };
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

}  // namespace bravik::bench
