// 1024 connections at once:
// - 1024 slots connected to one board and read round robin, against reads on one of those slots,
//   in alternate batches of equal length. The same two patterns on 1024 raw connections to a
//   board of their own show what the system and the board alone make of the scale: on the
//   simulator, and on the bench board, to tell the simulator's share from the system's.
// - The board simulator's throughput: requests per second with one raw client in ping-pong, and
//   with 1024 raw clients that each keep one request in flight, against the raw ping-pong floor
//   on the bench board, in alternate batches of 1024 requests.
#include <benchmark/benchmark.h>

#include <array>
#include <vector>

#include "system/descriptor_limit.h"
#include "figures/figures.h"
#include "support/boards.h"
#include "support/measuring.h"
#include "support/raw_client.h"

namespace bravik::bench {
namespace {

constexpr std::size_t kConnectionCount = 1024;
constexpr std::uint16_t kFirstSlot = 0;

// Both ends of every connection live in this process, beside a few other descriptors (the
// throughput figure's two lone clients among them).
bool enoughDescriptors(benchmark::State& state, std::size_t connections) {
  if (common::raiseDescriptorLimitTo(2 * connections + 64)) return true;
  state.SkipWithError("the hard RLIMIT_NOFILE is too low for 1024 connections");
  return false;
}

// Slot scaling.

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

void librarySlots(benchmark::State& state) {
  if (!enoughDescriptors(state, kConnectionCount)) return;
  const SimulatorBoard board;
  const ConnectedSlots slots(kFirstSlot, kConnectionCount, board.port());
  std::size_t next = 0;
  const Batch roundRobin = repeated(kConnectionCount, [&] {
    const auto slot = static_cast<std::uint16_t>(kFirstSlot + next);
    next = (next + 1) % kConnectionCount;
    return readMeasuredRegister(slot);
  });
  const Batch oneSlot = repeated(kConnectionCount, [] { return readMeasuredRegister(kFirstSlot); });
  compareManyWithOne(state, roundRobin, oneSlot);
}

void rawConnections(benchmark::State& state, std::uint16_t port) {
  std::vector<RawClient> clients;
  clients.reserve(kConnectionCount);
  for (std::size_t client = 0; client < kConnectionCount; ++client) clients.emplace_back(port);
  const RequestBytes request = registerReadRequest(kMeasuredRegister);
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

void rawOnSimulator(benchmark::State& state) {
  if (!enoughDescriptors(state, kConnectionCount)) return;
  const SimulatorBoard board;
  rawConnections(state, board.port());
}

void rawOnBenchBoard(benchmark::State& state) {
  if (!enoughDescriptors(state, kConnectionCount)) return;
  const BenchBoard board;
  rawConnections(state, board.port());
}

// Simulator throughput.

constexpr std::size_t kRequestsPerBatch = kConnectionCount;

Batch pingPong(RawClient& client, const RequestBytes& request) {
  return repeated(kRequestsPerBatch, [&] { return client.exchange(request, kRegisterReadReplySize); });
}

// One request on every client, then every reply.
bool wave(std::vector<RawClient>& clients, const RequestBytes& request) noexcept {
  bool allSucceeded = true;
  for (RawClient& client : clients) allSucceeded = client.send(request) && allSucceeded;
  for (RawClient& client : clients) allSucceeded = client.receive(kRegisterReadReplySize) && allSucceeded;
  return allSucceeded;
}

std::vector<double> requestsPerSecond(std::span<const double> seconds) {
  std::vector<double> rates;
  for (const double took : seconds) rates.push_back(static_cast<double>(kRequestsPerBatch) / took);
  return rates;
}

void simulatorThroughput(benchmark::State& state) {
  if (!enoughDescriptors(state, kConnectionCount + 2)) return;
  const BenchBoard floorBoard;
  const SimulatorBoard simulator;
  RawClient floorClient(floorBoard.port());
  RawClient loneClient(simulator.port());
  std::vector<RawClient> manyClients;
  manyClients.reserve(kConnectionCount);
  for (std::size_t client = 0; client < kConnectionCount; ++client) manyClients.emplace_back(simulator.port());
  const RequestBytes request = registerReadRequest(kMeasuredRegister);

  const Batch floor = pingPong(floorClient, request);
  const Batch oneClient = pingPong(loneClient, request);
  const Batch everyClient = [&] { return wave(manyClients, request); };
  if (!floor() || !oneClient() || !everyClient()) {
    state.SkipWithError("warm-up failed");
    return;
  }

  const std::array contenders{floor, oneClient, everyClient};
  const RoundTimes times = runInterleavedRounds(state, contenders);
  const double floorRate = median(requestsPerSecond(times.seconds[0]));
  const double oneClientRate = median(requestsPerSecond(times.seconds[1]));
  const double manyClientsRate = median(requestsPerSecond(times.seconds[2]));
  state.counters["floor_rps"] = floorRate;
  state.counters["one_client_rps"] = oneClientRate;
  state.counters["many_clients_rps"] = manyClientsRate;
  state.counters["one_client_vs_floor"] = median(ratiosByRound(times.seconds[0], times.seconds[1]));
  state.counters["many_clients_vs_floor"] = median(ratiosByRound(times.seconds[0], times.seconds[2]));
  state.counters["clients"] = static_cast<double>(kConnectionCount);
}

}  // namespace

void registerSlotScalingFigure(const RunSize& size) {
  const auto rounds = static_cast<benchmark::IterationCount>(size.pick(100, 2));
  benchmark::RegisterBenchmark("slot_scaling", librarySlots)->Iterations(rounds)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("slot_scaling_raw", rawOnSimulator)->Iterations(rounds)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("slot_scaling_raw_bench_board", rawOnBenchBoard)
      ->Iterations(rounds)
      ->Unit(benchmark::kMillisecond);
}

void registerThroughputFigure(const RunSize& size) {
  benchmark::RegisterBenchmark("simulator_throughput", simulatorThroughput)
      ->Iterations(static_cast<benchmark::IterationCount>(size.pick(100, 2)))
      ->Unit(benchmark::kMillisecond);
}

}  // namespace bravik::bench
