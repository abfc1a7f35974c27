#include "link/library_lock.h"

namespace bravik::link {

std::mutex& libraryMutex() noexcept {
  static std::mutex mutex;
  return mutex;
}

}  // namespace bravik::link
