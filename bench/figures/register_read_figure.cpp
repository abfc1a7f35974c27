// A register read through AccessBoardRegister against the raw ping-pong of the same sizes, both
// on the bench board, in alternate batches. A third contender, the raw ping-pong with the
// library's non-blocking receive before each request, shows what that system call costs.
#include <Bravik.h>
#include <benchmark/benchmark.h>

#include <array>

#include "figures/figures.h"
#include "support/bench_board.h"
#include "support/connected_slots.h"
#include "support/interleaved_rounds.h"
#include "support/raw_client.h"
#include "support/statistics.h"

namespace bravik::bench {
namespace {

constexpr std::uint16_t kSlot = 0;
constexpr std::uint16_t kBank = 0;
constexpr std::uint16_t kRegister = 16;
constexpr std::uint16_t kRead = 0;
constexpr std::size_t kWarmUpBatches = 10;

void registerReadRoundTrip(benchmark::State& state, std::size_t operationsPerBatch) {
  const BenchBoard board;
  const ConnectedSlots slot(kSlot, 1, board.port());
  RawClient raw(board.port());
  const RequestBytes request = registerReadRequest(kRegister);

  const Batch libraryBatch = repeated(operationsPerBatch, [] {
    std::uint16_t word = 0;
    return AccessBoardRegister(kSlot, kRead, kBank, kRegister, &word) == 1;
  });
  const Batch rawBatch = repeated(operationsPerBatch, [&] { return raw.exchange(request, kRegisterReadReplySize); });
  const Batch drainingRawBatch = repeated(operationsPerBatch, [&] {
    raw.discardPending();
    return raw.exchange(request, kRegisterReadReplySize);
  });
  for (std::size_t batch = 0; batch < kWarmUpBatches; ++batch) {
    if (!libraryBatch() || !rawBatch() || !drainingRawBatch()) {
      state.SkipWithError("warm-up failed");
      return;
    }
  }

  const std::array contenders{libraryBatch, rawBatch, drainingRawBatch};
  const RoundTimes times = runInterleavedRounds(state, contenders);
  const auto perOperation = static_cast<double>(operationsPerBatch);
  state.counters["ratio"] = median(ratiosByRound(times.seconds[0], times.seconds[1]));
  state.counters["library_us"] = median(microsecondsPerOperation(times.seconds[0], perOperation));
  state.counters["raw_us"] = median(microsecondsPerOperation(times.seconds[1], perOperation));
  state.counters["draining_raw_us"] = median(microsecondsPerOperation(times.seconds[2], perOperation));
  state.counters["draining_ratio"] = median(ratiosByRound(times.seconds[2], times.seconds[1]));
  state.counters["library_vs_draining"] = median(ratiosByRound(times.seconds[0], times.seconds[2]));
  state.counters["operations_per_batch"] = perOperation;
}

}  // namespace

void registerRegisterReadFigure(const RunSize& size) {
  benchmark::RegisterBenchmark("register_read_round_trip", registerReadRoundTrip, size.pick(100, 10))
      ->Iterations(static_cast<benchmark::IterationCount>(size.pick(400, 5)))
      ->Unit(benchmark::kMillisecond);
}

}  // namespace bravik::bench
