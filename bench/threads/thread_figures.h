// The thread figures, for both targets:
// - N threads, each reading its own slot connected to a board of its own, against N threads each
//   doing the same exchange on a raw socket to the same boards.
// - A live slot's calls while another slot's call waits on a silent board, against the same
//   slot's calls with no other slot busy.
#pragma once

#include <cstddef>
#include <string>

#include "support/measuring.h"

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

struct StuckSlotSize {
  std::size_t rounds;         // rounds of one batch alone and one beside a stuck slot, in turn first
  std::size_t callsPerBatch;  // register reads on the live slot in a batch
};

struct StuckSlotFigure {
  CallTimes alone;                  // the live slot's calls with no other slot busy
  CallTimes besideStuck;            // the same while another slot waits on a silent board
  double longestDisconnectMs = 0;   // Disconnect of the stuck slot, called from another thread
  double longestStuckReturnMs = 0;  // from that Disconnect's start until the stuck call returned
  std::string error;                // empty when the figure is sound
};

[[nodiscard]] StuckSlotFigure measureStuckSlot(const StuckSlotSize& size);

}  // namespace bravik::bench
