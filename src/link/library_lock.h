// One process-wide lock serialises the library's calls, a whole exported call at a time:
// every slot shares the request frame and the response area.
#pragma once

#include <mutex>

namespace bravik::link {

[[nodiscard]] std::mutex& libraryMutex() noexcept;

// Held for the whole of an exported call.
class LibraryLock {
 public:
  LibraryLock() : guard_(libraryMutex()) {}

 private:
  std::lock_guard<std::mutex> guard_;
};

}  // namespace bravik::link
