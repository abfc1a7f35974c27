// A live slot's calls while another slot's call waits on a silent board, against the same
// slot's calls with no other slot busy.
#pragma once

#include <cstddef>
#include <string>

#include "threads/call_statistics.h"

namespace bravik::bench {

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
