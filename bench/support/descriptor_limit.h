// Room for many connections in one process: both ends of every loopback connection count.
#pragma once

#include <cstddef>

namespace bravik::bench {

// Raises the soft RLIMIT_NOFILE to at least `descriptors` (within the hard limit); false when
// the hard limit is lower.
[[nodiscard]] bool raiseDescriptorLimit(std::size_t descriptors) noexcept;

}  // namespace bravik::bench
