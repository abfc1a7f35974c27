// How the hostile board answers one request: which bytes, cut into which pieces, sent when, and
// whether it closes the connection afterwards. Every choice comes from the fuzzer's input.
#pragma once

#include <fuzzer/FuzzedDataProvider.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace bravik::fuzz {

using Bytes = std::vector<std::uint8_t>;

struct Piece {
  Bytes bytes;
  bool delayed = false;   // the board pauses before it (a slow board), while the call still runs
  bool deferred = false;  // held back until the call has returned (a late reply)
  // A short pause before it, after the needed bytes are out (a reply in pieces).
  std::chrono::milliseconds gap{0};
};

enum class Close : std::uint8_t {
  none,
  orderly,   // shutdown of the board's sending side: the library reads the end of the stream
  abortive,  // a reset
};

struct ReplyPlan {
  std::size_t needed = 0;     // reply bytes the library needs for this request
  bool late = false;          // a piece comes later than the library waits for a reply in pieces
  std::vector<Piece> pieces;  // in sending order; the deferred ones come last
  Close close = Close::none;  // once the pieces that are not deferred are out
  // The board's TCP acknowledges the request only after a pause, and replies after that, as a
  // stack with delayed acknowledgements does; otherwise it acknowledges at once.
  bool lateAcknowledgement = false;
};

// Pieces are cut anywhere before the needed bytes are complete. From the completing byte on, a
// reply of `wholeSize` bytes from a board that has kept to whole sizes on the connection so far
// (`framed`) is cut at random points too, its pieces up to 10 ms apart, within what the library
// waits for a reply in pieces; any other reply travels on in one write, so that a surplus the
// library cannot know of is already there when it has its reply.
ReplyPlan makeReplyPlan(FuzzedDataProvider& input, std::size_t needed, std::size_t wholeSize, bool framed);

// A reply of a board whose every reply of one kind and count has the same size, `size`, always
// sent in full: padded replies a byte at a time, or cut at random points. A reply that is the
// connection's first of its size (`first`) comes with pieces up to 10 ms apart, as the library
// needs to learn the size; any later one may have a piece late by any time up to the reply wait
// and beyond, so that its tail comes after the library gave up and sent its next request.
ReplyPlan makeFixedSizeReplyPlan(FuzzedDataProvider& input, std::size_t needed, std::size_t size, bool first);

}  // namespace bravik::fuzz
