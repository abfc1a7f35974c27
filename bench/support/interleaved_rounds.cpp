#include "support/interleaved_rounds.h"

#include <algorithm>
#include <chrono>

namespace bravik::bench {

RoundTimes runInterleavedRounds(benchmark::State& state, std::span<const Batch> contenders) {
  using Clock = std::chrono::steady_clock;
  RoundTimes times{std::vector<std::vector<double>>(contenders.size())};
  std::size_t round = 0;
  for (auto _ : state) {
    for (std::size_t turn = 0; turn < contenders.size(); ++turn) {
      const std::size_t contender = (round + turn) % contenders.size();
      const Clock::time_point start = Clock::now();
      const bool succeeded = contenders[contender]();
      const std::chrono::duration<double> took = Clock::now() - start;
      if (!succeeded) {
        state.SkipWithError("an operation of a batch failed");
        return times;
      }
      times.seconds[contender].push_back(took.count());
    }
    ++round;
  }
  return times;
}

std::vector<double> ratiosByRound(std::span<const double> numerators, std::span<const double> denominators) {
  std::vector<double> ratios(std::min(numerators.size(), denominators.size()));
  for (std::size_t round = 0; round < ratios.size(); ++round) ratios[round] = numerators[round] / denominators[round];
  return ratios;
}

std::vector<double> microsecondsPerOperation(std::span<const double> seconds, double operationsPerBatch) {
  constexpr double kMicrosecondsPerSecond = 1e6;
  std::vector<double> perOperation(seconds.size());
  std::ranges::transform(seconds, perOperation.begin(),
                         [&](double took) { return took * kMicrosecondsPerSecond / operationsPerBatch; });
  return perOperation;
}

}  // namespace bravik::bench
