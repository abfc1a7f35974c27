// The replaced malloc family (glibc lets a program replace it): each call is counted and handed
// to glibc's own allocator, so that memory from any entry point may be freed through any other.
// Not built with the sanitizers, which bring a malloc of their own.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "allocation/allocation_counter.h"

extern "C" {
void* __libc_malloc(std::size_t size) noexcept;
void* __libc_calloc(std::size_t count, std::size_t size) noexcept;
void* __libc_realloc(void* memory, std::size_t size) noexcept;
void* __libc_memalign(std::size_t alignment, std::size_t size) noexcept;
void __libc_free(void* memory) noexcept;
}

namespace {

// Thread-local storage of the executable itself: reaching it never allocates, so malloc may use it.
thread_local constinit std::uint64_t mallocCalls = 0;

}  // namespace

std::optional<std::uint64_t> bravik::bench::mallocCallsOnThisThread() noexcept { return mallocCalls; }

extern "C" {

void* malloc(std::size_t size) noexcept {
  ++mallocCalls;
  return __libc_malloc(size);
}

void* calloc(std::size_t count, std::size_t size) noexcept {
  ++mallocCalls;
  return __libc_calloc(count, size);
}

void* realloc(void* memory, std::size_t size) noexcept {
  ++mallocCalls;
  return __libc_realloc(memory, size);
}

void* aligned_alloc(std::size_t alignment, std::size_t size) noexcept {
  ++mallocCalls;
  return __libc_memalign(alignment, size);
}

void free(void* memory) noexcept { __libc_free(memory); }

}  // extern "C"
