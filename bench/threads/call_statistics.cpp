#include "threads/call_statistics.h"

#include <algorithm>

#include "support/statistics.h"

namespace bravik::bench {

CallTimes summarise(std::span<const double> microseconds) {
  if (microseconds.empty()) return {};
  std::vector<double> sorted(microseconds.begin(), microseconds.end());
  std::ranges::sort(sorted);
  // The smallest time that at least 99 % of the calls do not exceed.
  const std::size_t p99Index = (sorted.size() * 99 + 99) / 100 - 1;
  return {sorted.size(), median(sorted), sorted[p99Index], sorted.back()};
}

}  // namespace bravik::bench
