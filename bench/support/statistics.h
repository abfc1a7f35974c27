// Summaries of per-round measurements.
#pragma once

#include <span>

namespace bravik::bench {

// The median; NaN for no values.
[[nodiscard]] double median(std::span<const double> values);

// The largest value; NaN for no values.
[[nodiscard]] double largest(std::span<const double> values);

}  // namespace bravik::bench
