// What the benchmarks measure with: how long they run, the register every read figure reads,
// library slots held open, threads released together, side-by-side rounds of contenders, and the
// summaries of what they timed.
#pragma once

#include <Bravik.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

namespace bravik::bench {

using Clock = std::chrono::steady_clock;

// The full figures, or a smoke run of a few rounds that only shows that everything still builds
// and runs.
struct RunSize {
  bool smoke = false;

  [[nodiscard]] constexpr std::size_t pick(std::size_t full, std::size_t smokeCount) const noexcept {
    return smoke ? smokeCount : full;
  }
};

// The register that the read figures read, through the library and raw alike: bank 0.
inline constexpr std::uint16_t kMeasuredRegister = 16;

// One read of kMeasuredRegister through AccessBoardRegister; true on success.
[[nodiscard]] inline bool readMeasuredRegister(std::uint16_t slot) noexcept {
  constexpr std::uint16_t kRead = 0;
  constexpr std::uint16_t kBank = 0;
  std::uint16_t word = 0;
  return AccessBoardRegister(slot, kRead, kBank, kMeasuredRegister, &word) == 1;
}

// Library connection slots held open for a benchmark: connected to a loopback board on
// construction, disconnected on destruction.
class ConnectedSlots {
 public:
  // Connects slots first to first + count - 1; throws std::runtime_error when one fails.
  ConnectedSlots(std::uint16_t first, std::size_t count, std::uint16_t port);
  ~ConnectedSlots();
  ConnectedSlots(const ConnectedSlots&) = delete;
  ConnectedSlots& operator=(const ConnectedSlots&) = delete;

 private:
  void disconnectAll() noexcept;

  std::uint16_t first_;
  std::size_t connected_ = 0;
};

// Runs work(thread) on `threads` threads that start at one signal; the seconds from that signal
// until the last of them is done. Starting the threads is not timed. The signal is a condition
// variable, not std::latch: MinGW's libstdc++ can miss a latch's wake-up and leave a thread waiting.
template <typename Work>
[[nodiscard]] double secondsTogether(std::size_t threads, Work work) {
  std::mutex gate;
  std::condition_variable opened;
  bool open = false;
  std::vector<std::thread> workers;
  workers.reserve(threads);
  for (std::size_t thread = 0; thread < threads; ++thread) {
    workers.emplace_back([&, thread] {
      {
        std::unique_lock lock(gate);
        opened.wait(lock, [&] { return open; });
      }
      work(thread);
    });
  }
  const Clock::time_point begin = Clock::now();
  {
    const std::scoped_lock lock(gate);
    open = true;
  }
  opened.notify_all();
  for (std::thread& worker : workers) worker.join();
  return std::chrono::duration<double>(Clock::now() - begin).count();
}

// Side-by-side measurement on a shared machine: every round runs one batch of each contender,
// back to back, so that the machine's noise of the moment falls on all of them alike. The
// contender that goes first changes from round to round.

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

// Runs one round per iteration of a Google Benchmark state (a template, so that the programs
// without Google Benchmark can include this header). Marks the benchmark failed, and stops, when
// a batch fails.
template <typename BenchmarkState>
[[nodiscard]] RoundTimes runInterleavedRounds(BenchmarkState& state, std::span<const Batch> contenders) {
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

// Per-round ratios a[r] / b[r].
[[nodiscard]] std::vector<double> ratiosByRound(std::span<const double> numerators,
                                                std::span<const double> denominators);

// Each round's time divided by the operations of a batch, in microseconds.
[[nodiscard]] std::vector<double> microsecondsPerOperation(std::span<const double> seconds, double operationsPerBatch);

// The median; NaN for no values.
[[nodiscard]] double median(std::span<const double> values);

// The largest value; NaN for no values.
[[nodiscard]] double largest(std::span<const double> values);

// The median, the 99th percentile and the largest of a set of call times.
struct CallTimes {
  std::size_t calls = 0;
  double medianMicroseconds = 0;
  double p99Microseconds = 0;
  double longestMicroseconds = 0;
};

[[nodiscard]] CallTimes summarise(std::span<const double> microseconds);

}  // namespace bravik::bench
