// A mutex whose uncontended lock and unlock are one atomic operation each, with no call into the
// system's thread library: an exchange takes one on its slot and two on the record, and those
// took more user-space instructions than the rest of the library's own work on a register read.
// Waiters sleep in the system (the platform's wait on the lock's word, which compares the word
// inside the system's wait and so cannot miss an unlock), so a lock held across
// a long board wait costs the threads queued behind it nothing.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/socket_platform.h"

namespace bravik::link {

class ShortLock {
 public:
  void lock() noexcept {
    std::uint32_t state = kFree;
    if (state_.compare_exchange_strong(state, kLocked, std::memory_order_acquire)) return;
    // Contended: mark the lock as having waiters, and sleep until an unlock may have freed it.
    if (state != kLockedWithWaiters) state = state_.exchange(kLockedWithWaiters, std::memory_order_acquire);
    while (state != kFree) {
      platform::waitWhileEqual(state_, kLockedWithWaiters);
      state = state_.exchange(kLockedWithWaiters, std::memory_order_acquire);
    }
  }

  void unlock() noexcept {
    if (state_.exchange(kFree, std::memory_order_release) == kLockedWithWaiters) platform::wakeOne(state_);
  }

 private:
  static constexpr std::uint32_t kFree = 0;
  static constexpr std::uint32_t kLocked = 1;
  static constexpr std::uint32_t kLockedWithWaiters = 2;
  std::atomic<std::uint32_t> state_{kFree};
};

}  // namespace bravik::link
