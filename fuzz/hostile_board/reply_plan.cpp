#include "hostile_board/reply_plan.h"

#include <algorithm>

namespace bravik::fuzz {
namespace {

constexpr std::size_t kMostSurplus = 32;

// The shape byte: bits 0-1 the length, 2-3 the number of pieces less one, 4 a pause before every
// piece but the first, 5-6 both set to defer the last piece, 7 set to draw a close or a late
// acknowledgement. Replies that the library waits out in vain cost time, so they are the rarer
// shapes.
constexpr unsigned kLengthBits = 0x03;
constexpr unsigned kPieceCountShift = 2;
constexpr unsigned kPieceCountBits = 0x03;
constexpr unsigned kDelayBit = 0x10;
constexpr unsigned kDeferBits = 0x60;
constexpr unsigned kFateBit = 0x80;

// The longest pause between two pieces of a reply in pieces that the library is to gather.
constexpr std::size_t kLongestGapMilliseconds = 10;

enum Length : unsigned { whole = 0, surplus = 1, shortOfNeeded = 2, any = 3 };

std::size_t replyLength(FuzzedDataProvider& input, unsigned kind, std::size_t needed, std::size_t wholeSize) {
  switch (kind) {
    case whole: return wholeSize;
    case surplus: return needed + input.ConsumeIntegralInRange<std::size_t>(1, kMostSurplus);
    case shortOfNeeded: return needed == 0 ? 0 : input.ConsumeIntegralInRange<std::size_t>(0, needed - 1);
    default: return input.ConsumeIntegral<std::uint8_t>();
  }
}

// One draw in eight each: an orderly close, a reset, a late acknowledgement.
void drawFate(FuzzedDataProvider& input, ReplyPlan& plan) {
  switch (input.ConsumeIntegralInRange(0, 7)) {
    case 0: plan.close = Close::orderly; break;
    case 1: plan.close = Close::abortive; break;
    case 2: plan.lateAcknowledgement = true; break;
    default: break;
  }
}

// Joins every piece sent while the call runs, from the one that completes the needed bytes on.
void joinFromCompletingPiece(std::vector<Piece>& pieces, std::size_t needed) {
  std::size_t received = 0;
  for (std::size_t at = 0; at < pieces.size() && !pieces[at].deferred; ++at) {
    received += pieces[at].bytes.size();
    if (received < needed) continue;
    while (at + 1 < pieces.size() && !pieces[at + 1].deferred) {
      Bytes& joined = pieces[at].bytes;
      joined.insert(joined.end(), pieces[at + 1].bytes.begin(), pieces[at + 1].bytes.end());
      pieces.erase(pieces.begin() + static_cast<std::ptrdiff_t>(at + 1));
    }
    return;
  }
}

// Cuts the pieces sent while the call runs, from the byte after the one that completes the
// needed bytes on, at random points, each new piece after a pause of up to 10 ms.
void cutAfterCompletingByte(FuzzedDataProvider& input, std::vector<Piece>& pieces, std::size_t needed) {
  joinFromCompletingPiece(pieces, needed);
  std::size_t received = 0;
  for (std::size_t at = 0; at < pieces.size() && !pieces[at].deferred; ++at) {
    received += pieces[at].bytes.size();
    if (received < needed) continue;
    const Bytes completing = std::move(pieces[at].bytes);
    const std::size_t upToCompletingByte = completing.size() - (received - needed);
    const auto from = completing.begin();
    std::size_t cut = upToCompletingByte + input.ConsumeIntegralInRange<std::size_t>(0, received - needed);
    pieces[at].bytes.assign(from, from + static_cast<std::ptrdiff_t>(cut));
    std::size_t insertAt = at + 1;
    while (cut < completing.size()) {
      const std::size_t size = input.ConsumeIntegralInRange<std::size_t>(1, completing.size() - cut);
      const std::chrono::milliseconds gap{input.ConsumeIntegralInRange<std::size_t>(0, kLongestGapMilliseconds)};
      Piece piece{Bytes(from + static_cast<std::ptrdiff_t>(cut), from + static_cast<std::ptrdiff_t>(cut + size)), false,
                  false, gap};
      pieces.insert(pieces.begin() + static_cast<std::ptrdiff_t>(insertAt++), std::move(piece));
      cut += size;
    }
    return;
  }
}

}  // namespace

ReplyPlan makeReplyPlan(FuzzedDataProvider& input, std::size_t needed, std::size_t wholeSize, bool framed) {
  const auto shape = input.ConsumeIntegral<std::uint8_t>();
  ReplyPlan plan;
  plan.needed = needed;
  if ((shape & kFateBit) != 0) drawFate(input, plan);

  const std::size_t length = replyLength(input, shape & kLengthBits, needed, wholeSize);
  Bytes bytes = input.ConsumeBytes<std::uint8_t>(length);
  bytes.resize(length);  // zeros where the input ran out

  const std::size_t pieceCount = 1 + ((shape >> kPieceCountShift) & kPieceCountBits);
  std::vector<std::size_t> cuts;
  for (std::size_t cut = 1; cut < pieceCount; ++cut) {
    cuts.push_back(input.ConsumeIntegralInRange<std::size_t>(0, bytes.size()));
  }
  cuts.push_back(bytes.size());
  std::sort(cuts.begin(), cuts.end());

  std::size_t start = 0;
  for (const std::size_t end : cuts) {
    if (end == start) continue;
    const auto from = bytes.begin();
    plan.pieces.push_back({Bytes(from + static_cast<std::ptrdiff_t>(start), from + static_cast<std::ptrdiff_t>(end)),
                           (shape & kDelayBit) != 0 && start > 0, false});
    start = end;
  }
  if ((shape & kDeferBits) == kDeferBits && !plan.pieces.empty()) plan.pieces.back().deferred = true;
  if (framed && length == wholeSize) {
    cutAfterCompletingByte(input, plan.pieces, needed);
  } else {
    joinFromCompletingPiece(plan.pieces, needed);
  }
  return plan;
}

ReplyPlan makeFixedSizeReplyPlan(FuzzedDataProvider& input, std::size_t needed, std::size_t size, bool first) {
  // The shape byte: bit 0 a byte at a time with no pause, else bits 1-2 the number of pieces less
  // one; bit 3 set makes one piece after the first late (not on a first reply).
  constexpr unsigned kByteAtATimeBit = 0x01;
  constexpr unsigned kCutShift = 1;
  constexpr unsigned kCutBits = 0x03;
  constexpr unsigned kLateBit = 0x08;
  // The library waits up to half the reply wait for a late rest before its next request goes out.
  constexpr std::chrono::milliseconds::rep kLongestLateness = 1500;
  const auto shape = input.ConsumeIntegral<std::uint8_t>();
  ReplyPlan plan;
  plan.needed = needed;
  Bytes bytes = input.ConsumeBytes<std::uint8_t>(size);
  bytes.resize(size);
  std::vector<std::size_t> ends;
  if ((shape & kByteAtATimeBit) != 0) {
    for (std::size_t end = 1; end <= size; ++end) ends.push_back(end);
  } else {
    const std::size_t pieces = 1 + ((shape >> kCutShift) & kCutBits);
    for (std::size_t cut = 1; cut < pieces; ++cut) ends.push_back(input.ConsumeIntegralInRange<std::size_t>(1, size));
    ends.push_back(size);
    std::sort(ends.begin(), ends.end());
    ends.erase(std::unique(ends.begin(), ends.end()), ends.end());
  }
  std::size_t start = 0;
  for (const std::size_t end : ends) {
    const auto from = bytes.begin();
    const std::chrono::milliseconds gap{
        start == 0 || (shape & kByteAtATimeBit) != 0
            ? 0
            : input.ConsumeIntegralInRange<std::chrono::milliseconds::rep>(
                  0, static_cast<std::chrono::milliseconds::rep>(kLongestGapMilliseconds))};
    plan.pieces.push_back(
        {Bytes(from + static_cast<std::ptrdiff_t>(start), from + static_cast<std::ptrdiff_t>(end)), false, false, gap});
    start = end;
  }
  if (!first && (shape & kLateBit) != 0 && plan.pieces.size() > 1) {
    Piece& late = plan.pieces[input.ConsumeIntegralInRange<std::size_t>(1, plan.pieces.size() - 1)];
    late.gap = std::chrono::milliseconds{input.ConsumeIntegralInRange<std::chrono::milliseconds::rep>(
        static_cast<std::chrono::milliseconds::rep>(kLongestGapMilliseconds) + 21, kLongestLateness)};
    plan.late = true;
  }
  return plan;
}

}  // namespace bravik::fuzz
