#include "terminal/wait_notice.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace bravik::cli {
namespace {

// How often a notice that shows is redrawn.
constexpr auto kRedrawEvery = std::chrono::milliseconds(100);
// A notice covers and clears this much of its row, whatever else (a progress bar) was on it.
constexpr std::size_t kRowWidth = 79;

// Seconds with one decimal: "1.4 s".
std::string secondsText(WaitNotice::Clock::duration duration) {
  const double seconds = std::chrono::duration<double>(duration).count();
  std::array<char, 32> text{};
  std::snprintf(text.data(), text.size(), "%.1f s", seconds);
  return text.data();
}

}  // namespace

WaitNotice::WaitNotice(std::ostream& out, bool enabled) : out_(out), enabled_(enabled) {
  if (enabled_) watcher_ = std::thread([this] { watch(); });
}

WaitNotice::~WaitNotice() {
  if (!enabled_) return;
  {
    const std::scoped_lock lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  watcher_.join();
}

std::string WaitNotice::waitingText(std::string_view what, Clock::duration waited) {
  return "waiting for " + std::string(what) + ": " + secondsText(waited);
}

std::string WaitNotice::retryText(std::string_view failure, Clock::duration waited, std::size_t count) {
  return "bravik: " + std::string(failure) + " after " + secondsText(waited) + "; connecting again (retry " +
         std::to_string(count) + ")";
}

void WaitNotice::begin(std::string what) {
  if (!enabled_) return;
  {
    const std::scoped_lock lock(mutex_);
    what_ = std::move(what);
    started_ = Clock::now();
    active_ = true;
  }
  changed_.notify_all();
}

bool WaitNotice::end() {
  if (!enabled_) return false;
  const std::scoped_lock lock(mutex_);
  active_ = false;
  const bool drawn = drawnWidth_ > 0;
  clearLocked();
  return drawn;
}

void WaitNotice::retry(std::string_view failure, Clock::duration waited, std::size_t count) {
  if (!enabled_) return;
  const std::scoped_lock lock(mutex_);
  out_ << '\r' << std::string(kRowWidth, ' ') << '\r' << retryText(failure, waited, count) << '\n' << std::flush;
  drawnWidth_ = 0;
}

void WaitNotice::clearLocked() {
  if (drawnWidth_ == 0) return;
  out_ << '\r' << std::string(drawnWidth_, ' ') << '\r' << std::flush;
  drawnWidth_ = 0;
}

void WaitNotice::watch() {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    if (!active_) {
      changed_.wait(lock, [this] { return stopping_ || active_; });
      continue;
    }
    const Clock::time_point started = started_;
    const Clock::duration waited = Clock::now() - started;
    if (waited < kShowAfter) {
      // Until the second is up, or the call ends or another begins.
      changed_.wait_until(lock, started + kShowAfter, [&] { return stopping_ || !active_ || started_ != started; });
      continue;
    }
    const std::string text = waitingText(what_, waited);
    out_ << '\r' << text;
    if (text.size() < kRowWidth) out_ << std::string(kRowWidth - text.size(), ' ');
    out_ << '\r' << text << std::flush;
    drawnWidth_ = std::max(kRowWidth, text.size());
    changed_.wait_for(lock, kRedrawEvery, [&] { return stopping_ || !active_ || started_ != started; });
  }
}

}  // namespace bravik::cli
