// N threads, each reading its own slot connected to a board of its own, against N threads each
// doing the same exchange on a raw socket to the same boards.
#pragma once

#include <cstddef>
#include <string>

namespace bravik::bench {

struct ParallelBoardsSize {
  std::size_t rounds;          // rounds of one library batch and one raw batch, in turn first
  std::size_t callsPerThread;  // register reads of each thread in a batch
};

struct ParallelBoardsFigure {
  std::size_t threads = 0;
  double libraryCallsPerSecond = 0;  // all threads together, median over the rounds
  double rawCallsPerSecond = 0;
  double ratio = 0;   // library / raw throughput, median of the per-round ratios
  std::string error;  // empty when every call succeeded
};

[[nodiscard]] ParallelBoardsFigure measureParallelBoards(std::size_t threads, const ParallelBoardsSize& size);

}  // namespace bravik::bench
