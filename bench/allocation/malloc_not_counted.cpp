// Builds with the sanitizers keep their own malloc: only operator new is counted there.
#include "allocation/allocation_counter.h"

std::optional<std::uint64_t> bravik::bench::mallocCallsOnThisThread() noexcept { return std::nullopt; }
