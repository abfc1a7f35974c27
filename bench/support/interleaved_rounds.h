// Side-by-side measurement on a shared machine: every round runs one batch of each contender,
// back to back, so that the machine's noise of the moment falls on all of them alike. The
// contender that goes first changes from round to round.
#pragma once

#include <benchmark/benchmark.h>

#include <cstddef>
#include <functional>
#include <span>
#include <vector>

namespace bravik::bench {

// One batch of operations; false when an operation failed.
using Batch = std::function<bool()>;

// A batch of `count` runs of `operation` (which returns true on success); every run is made.
template <typename Operation>
[[nodiscard]] Batch repeated(std::size_t count, Operation operation) {
  return [count, operation]() mutable {
    bool allSucceeded = true;
    for (std::size_t run = 0; run < count; ++run) allSucceeded = operation() && allSucceeded;
    return allSucceeded;
  };
}

struct RoundTimes {
  // seconds[c][r]: how long contender c's batch took in round r.
  std::vector<std::vector<double>> seconds;
};

// Runs one round per benchmark iteration. Marks the benchmark failed, and stops, when a batch fails.
[[nodiscard]] RoundTimes runInterleavedRounds(benchmark::State& state, std::span<const Batch> contenders);

// Per-round ratios a[r] / b[r].
[[nodiscard]] std::vector<double> ratiosByRound(std::span<const double> numerators,
                                                std::span<const double> denominators);

// Each round's time divided by the operations of a batch, in microseconds.
[[nodiscard]] std::vector<double> microsecondsPerOperation(std::span<const double> seconds, double operationsPerBatch);

}  // namespace bravik::bench
