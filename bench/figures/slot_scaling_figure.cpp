// 1024 slots connected to one board and read round robin, against reads on one of those slots,
// in alternate batches of equal length. The same two patterns on 1024 raw connections to a board
// of their own show what the system and the board alone make of the scale; on the bench board
// too, when the figure's board is the simulator, to tell the simulator's share from the system's.
#include <Bravik.h>
#include <benchmark/benchmark.h>

#include <array>
#include <vector>

#include "figures/figures.h"
#include "support/bench_board.h"
#include "support/connected_slots.h"
#include "bravik_testing/descriptor_limit.h"
#include "support/interleaved_rounds.h"
#include "support/raw_client.h"
#include "support/scaling_board.h"
#include "support/statistics.h"

namespace bravik::bench {
namespace {

constexpr std::size_t kConnectionCount = 1024;
// Both ends of every connection live in this process, beside a few other descriptors.
constexpr std::size_t kDescriptorsNeeded = 2 * kConnectionCount + 64;
constexpr std::uint16_t kFirstSlot = 0;
constexpr std::uint16_t kBank = 0;
constexpr std::uint16_t kRegister = 16;
constexpr std::uint16_t kRead = 0;

bool readSlot(std::uint16_t slot) noexcept {
  std::uint16_t word = 0;
  return AccessBoardRegister(slot, kRead, kBank, kRegister, &word) == 1;
}

// Runs the two batches in alternate rounds and reports their per-read times and ratio.
void compareManyWithOne(benchmark::State& state, const Batch& manyConnections, const Batch& oneConnection) {
  if (!manyConnections() || !oneConnection()) {
    state.SkipWithError("warm-up failed");
    return;
  }
  const std::array contenders{manyConnections, oneConnection};
  const RoundTimes times = runInterleavedRounds(state, contenders);
  constexpr auto kReadsPerBatch = static_cast<double>(kConnectionCount);
  state.counters["ratio"] = median(ratiosByRound(times.seconds[0], times.seconds[1]));
  state.counters["many_us"] = median(microsecondsPerOperation(times.seconds[0], kReadsPerBatch));
  state.counters["one_us"] = median(microsecondsPerOperation(times.seconds[1], kReadsPerBatch));
  state.counters["connections"] = kReadsPerBatch;
}

bool enoughDescriptors(benchmark::State& state) {
  if (test::raiseDescriptorLimit(kDescriptorsNeeded)) return true;
  state.SkipWithError("the hard RLIMIT_NOFILE is too low for 1024 connections");
  return false;
}

void librarySlots(benchmark::State& state) {
  if (!enoughDescriptors(state)) return;
  const std::unique_ptr<ScalingBoard> board = startScalingBoard();
  const ConnectedSlots slots(kFirstSlot, kConnectionCount, board->port());
  std::size_t next = 0;
  const Batch roundRobin = repeated(kConnectionCount, [&] {
    const auto slot = static_cast<std::uint16_t>(kFirstSlot + next);
    next = (next + 1) % kConnectionCount;
    return readSlot(slot);
  });
  const Batch oneSlot = repeated(kConnectionCount, [] { return readSlot(kFirstSlot); });
  compareManyWithOne(state, roundRobin, oneSlot);
}

void rawConnections(benchmark::State& state, std::uint16_t port) {
  std::vector<RawClient> clients;
  clients.reserve(kConnectionCount);
  for (std::size_t client = 0; client < kConnectionCount; ++client) clients.emplace_back(port);
  const RequestBytes request = registerReadRequest(kRegister);
  std::size_t next = 0;
  const Batch roundRobin = repeated(kConnectionCount, [&] {
    RawClient& client = clients[next];
    next = (next + 1) % kConnectionCount;
    return client.exchange(request, kRegisterReadReplySize);
  });
  const Batch oneClient =
      repeated(kConnectionCount, [&] { return clients.front().exchange(request, kRegisterReadReplySize); });
  compareManyWithOne(state, roundRobin, oneClient);
}

void rawOnScalingBoard(benchmark::State& state) {
  if (!enoughDescriptors(state)) return;
  const std::unique_ptr<ScalingBoard> board = startScalingBoard();
  rawConnections(state, board->port());
}

void rawOnBenchBoard(benchmark::State& state) {
  if (!enoughDescriptors(state)) return;
  const BenchBoard board;
  rawConnections(state, board.port());
}

}  // namespace

void registerSlotScalingFigure(const RunSize& size) {
  const auto rounds = static_cast<benchmark::IterationCount>(size.pick(100, 2));
  benchmark::RegisterBenchmark("slot_scaling", librarySlots)->Iterations(rounds)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("slot_scaling_raw", rawOnScalingBoard)
      ->Iterations(rounds)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("slot_scaling_raw_bench_board", rawOnBenchBoard)
      ->Iterations(rounds)
      ->Unit(benchmark::kMillisecond);
}

}  // namespace bravik::bench
