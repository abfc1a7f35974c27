// How the hostile board answers one request: which bytes, cut into which pieces, sent when, and
// whether it closes the connection afterwards. Every choice comes from the fuzzer's input.
#pragma once

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace bravik::fuzz {

using Bytes = std::vector<std::uint8_t>;

struct Piece {
  Bytes bytes;
  bool delayed = false;   // the board pauses before it (a slow board), while the call still runs
  bool deferred = false;  // held back until the call has returned (a late reply)
};

enum class Close : std::uint8_t {
  none,
  orderly,   // shutdown of the board's sending side: the library reads the end of the stream
  abortive,  // a reset
};

struct ReplyPlan {
  std::size_t needed = 0;     // reply bytes the library needs for this request
  std::vector<Piece> pieces;  // in sending order; the deferred ones come last
  Close close = Close::none;  // once the pieces that are not deferred are out
  // The board's TCP acknowledges the request only after a pause, and replies after that, as a
  // stack with delayed acknowledgements does; otherwise it acknowledges at once.
  bool lateAcknowledgement = false;
};

// The pieces that the board sends while the call runs are cut only before the needed bytes are
// complete: everything from the completing byte on travels in one write, so that a surplus is
// already there when the library has its reply and never trails in during its next exchange.
ReplyPlan makeReplyPlan(FuzzedDataProvider& input, std::size_t needed);

}  // namespace bravik::fuzz
