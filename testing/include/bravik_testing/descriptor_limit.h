// Room for many connections in one process, where the system limits the descriptors a process
// may hold (POSIX; built there only): both ends of every loopback connection count.
#pragma once

#include <cstddef>

namespace bravik::test {

// Raises the soft RLIMIT_NOFILE toward `descriptors`, as far as the hard limit allows; true when
// the soft limit is then at least `descriptors`.
[[nodiscard]] bool raiseDescriptorLimit(std::size_t descriptors) noexcept;

}  // namespace bravik::test
