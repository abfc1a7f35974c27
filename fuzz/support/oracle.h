// A violated oracle ends the run the way a crash does, so that libFuzzer keeps the input.
#pragma once

#include <cstdio>
#include <cstdlib>

namespace bravik::fuzz {

inline void require(bool holds, const char* what) {
  if (holds) return;
  (void)std::fprintf(stderr, "oracle violated: %s\n", what);
  std::abort();
}

}  // namespace bravik::fuzz
