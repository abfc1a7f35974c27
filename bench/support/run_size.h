// How long the benchmarks run: the full figures, or a smoke run of a few rounds that only shows
// that everything still builds and runs.
#pragma once

#include <cstddef>

namespace bravik::bench {

struct RunSize {
  bool smoke = false;

  [[nodiscard]] constexpr std::size_t pick(std::size_t full, std::size_t smokeCount) const noexcept {
    return smoke ? smokeCount : full;
  }
};

}  // namespace bravik::bench
