// The board simulator's throughput: requests per second with one raw client in ping-pong, and
// with 1024 raw clients that each keep one request in flight, against the raw ping-pong floor on
// the bench board, in alternate batches of 1024 requests.
#include <benchmark/benchmark.h>

#include <array>
#include <vector>

#include "figures/figures.h"
#include "support/bench_board.h"
#include "bravik_testing/descriptor_limit.h"
#include "support/interleaved_rounds.h"
#include "support/raw_client.h"
#include "support/scaling_board.h"
#include "support/statistics.h"

namespace bravik::bench {
namespace {

constexpr std::size_t kClientCount = 1024;
constexpr std::size_t kRequestsPerBatch = kClientCount;
constexpr std::size_t kDescriptorsNeeded = 2 * (kClientCount + 2) + 64;
constexpr std::uint16_t kRegister = 16;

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
  if (!test::raiseDescriptorLimit(kDescriptorsNeeded)) {
    state.SkipWithError("the hard RLIMIT_NOFILE is too low for 1024 connections");
    return;
  }
  const BenchBoard floorBoard;
  const std::unique_ptr<ScalingBoard> simulator = startScalingBoard();
  RawClient floorClient(floorBoard.port());
  RawClient loneClient(simulator->port());
  std::vector<RawClient> manyClients;
  manyClients.reserve(kClientCount);
  for (std::size_t client = 0; client < kClientCount; ++client) manyClients.emplace_back(simulator->port());
  const RequestBytes request = registerReadRequest(kRegister);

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
  state.counters["clients"] = static_cast<double>(kClientCount);
}

}  // namespace

void registerThroughputFigure(const RunSize& size) {
  benchmark::RegisterBenchmark("simulator_throughput", simulatorThroughput)
      ->Iterations(static_cast<benchmark::IterationCount>(size.pick(100, 2)))
      ->Unit(benchmark::kMillisecond);
}

}  // namespace bravik::bench
