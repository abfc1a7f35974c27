#include "system/descriptor_limit.h"

#include <sys/resource.h>

#include <algorithm>

namespace bravik::common {

std::optional<std::uint64_t> raiseDescriptorLimit(std::size_t descriptors) noexcept {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return std::nullopt;
  const auto wanted = static_cast<rlim_t>(descriptors);
  if (limit.rlim_cur == RLIM_INFINITY) return kNoDescriptorLimit;
  if (limit.rlim_cur >= wanted) return static_cast<std::uint64_t>(limit.rlim_cur);
  const rlim_t before = limit.rlim_cur;
  limit.rlim_cur = limit.rlim_max == RLIM_INFINITY ? wanted : std::min(wanted, limit.rlim_max);
  if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) return static_cast<std::uint64_t>(before);
  return static_cast<std::uint64_t>(limit.rlim_cur);
}

}  // namespace bravik::common
