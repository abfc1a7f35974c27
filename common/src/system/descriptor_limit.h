// Room for many connections in one process, where the system limits the descriptors a process
// may hold (POSIX; built there only): both ends of every loopback connection count.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>

namespace bravik::common {

inline constexpr std::uint64_t kNoDescriptorLimit = std::numeric_limits<std::uint64_t>::max();

// Raises the soft RLIMIT_NOFILE toward `descriptors`, as far as the hard limit allows (never
// lowers it). Returns the soft limit then (kNoDescriptorLimit when unlimited), or nothing when
// the limit cannot be read.
[[nodiscard]] std::optional<std::uint64_t> raiseDescriptorLimit(std::size_t descriptors) noexcept;

// True when the soft limit is, once raised, at least `descriptors`.
[[nodiscard]] inline bool raiseDescriptorLimitTo(std::size_t descriptors) noexcept {
  return raiseDescriptorLimit(descriptors).value_or(0) >= descriptors;
}

}  // namespace bravik::common
