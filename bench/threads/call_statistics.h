// Threads released together, and the summaries the thread figures report.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

namespace bravik::bench {

using Clock = std::chrono::steady_clock;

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

// The median, the 99th percentile and the largest of a set of call times.
struct CallTimes {
  std::size_t calls = 0;
  double medianMicroseconds = 0;
  double p99Microseconds = 0;
  double longestMicroseconds = 0;
};

[[nodiscard]] CallTimes summarise(std::span<const double> microseconds);

}  // namespace bravik::bench
