// Threads released together, and the summaries the thread figures report.
#pragma once

#include <chrono>
#include <cstddef>
#include <latch>
#include <span>
#include <thread>
#include <vector>

namespace bravik::bench {

using Clock = std::chrono::steady_clock;

// Runs work(thread) on `threads` threads that start at one signal; the seconds from that signal
// until the last of them is done. Starting the threads is not timed.
template <typename Work>
[[nodiscard]] double secondsTogether(std::size_t threads, Work work) {
  std::latch start(1);
  std::vector<std::thread> workers;
  workers.reserve(threads);
  for (std::size_t thread = 0; thread < threads; ++thread) {
    workers.emplace_back([&start, &work, thread] {
      start.wait();
      work(thread);
    });
  }
  const Clock::time_point begin = Clock::now();
  start.count_down();
  for (std::thread& worker : workers) worker.join();
  return std::chrono::duration<double>(Clock::now() - begin).count();
}

// The median, the 99th percentile and the largest of a set of call times.
struct CallTimes {
  std::size_t calls = 0;
  double medianMicroseconds = 0;
  double p99Microseconds = 0;
  double longestMicroseconds = 0;
};

[[nodiscard]] CallTimes summarise(std::span<const double> microseconds);

}  // namespace bravik::bench
