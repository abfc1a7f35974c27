// A thread for each connection, up to a bound, in place of the HTTP server's fixed pool: an idle
// or slow client holds its own thread alone, and scrapes that come together are served side by
// side. At the bound the accept loop waits for a connection to end.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include <httplib.h>

namespace bravik::exporter {

// The connections being served; shared with the threads, which may outlive the queue.
struct ConnectionCount {
  mutable std::mutex mutex;
  std::condition_variable changed;
  std::size_t active = 0;

  [[nodiscard]] std::size_t current() const {
    const std::lock_guard lock(mutex);
    return active;
  }
};

class ConnectionThreads : public httplib::TaskQueue {
 public:
  ConnectionThreads(std::size_t most, std::shared_ptr<ConnectionCount> count) : most_(most), count_(std::move(count)) {}

  void enqueue(std::function<void()> serve) override {
    {
      std::unique_lock lock(count_->mutex);
      count_->changed.wait(lock, [this] { return count_->active < most_; });
      ++count_->active;
    }
    // Detached: shutdown() waits for the threads only as long as the server's stop allows.
    std::thread([count = count_, serve = std::move(serve)] {
      serve();
      {
        const std::lock_guard lock(count->mutex);
        --count->active;
      }
      count->changed.notify_all();
    }).detach();
  }

  // The HTTP server has stopped accepting. The connections end on their own (their read
  // timeouts); waits for them at most `kShutdownBound`.
  void shutdown() override {
    std::unique_lock lock(count_->mutex);
    count_->changed.wait_for(lock, kShutdownBound, [this] { return count_->active == 0; });
  }

  static constexpr std::chrono::seconds kShutdownBound{2};

 private:
  std::size_t most_;
  std::shared_ptr<ConnectionCount> count_;
};

}  // namespace bravik::exporter
