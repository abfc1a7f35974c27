// Heap allocations made by the calling thread, counted by the benchmark binary's replaced global
// operator new and, where the build lets a program replace malloc, by its replaced malloc family.
// Per thread: the boards serve on threads of their own, and their allocations are not the library's.
#pragma once

#include <cstdint>
#include <optional>

namespace bravik::bench {

// Every operator new on this thread so far.
[[nodiscard]] std::uint64_t operatorNewCallsOnThisThread() noexcept;

// Every malloc, calloc, realloc and aligned_alloc on this thread so far (operator new allocates
// through malloc, so its calls are among them); none where the build cannot count them.
[[nodiscard]] std::optional<std::uint64_t> mallocCallsOnThisThread() noexcept;

// The malloc count where there is one, else the operator new count.
[[nodiscard]] inline std::uint64_t heapAllocationsOnThisThread() noexcept {
  return mallocCallsOnThisThread().value_or(operatorNewCallsOnThisThread());
}

[[nodiscard]] inline bool mallocIsCounted() noexcept { return mallocCallsOnThisThread().has_value(); }

}  // namespace bravik::bench
