// One request-reply exchange on a slot's connection, and what every exchange of the process
// shares: the record of the latest request frame and of the response area.
//
// Each frame goes out with whatever the process's previous frame left in the bytes it does not
// write, and a decoder reads, past the bytes its reply brought, what earlier replies left. The
// record keeps that true with slots running side by side: a call composes its frame from the
// record and publishes it back, and later merges its reply into the record, each under a lock
// held for the copy alone. The exchange itself runs on the call's own copies, under its slot's
// call lock only, so no wait holds any other slot.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>

#include "link/frames.h"
#include "link/reply_framing.h"
#include "link/short_lock.h"
#include "link/slots.h"

namespace bravik::link {

// The process's latest request frame and response area, and the lock that orders every call's
// copies to and from them.
struct ExchangeRecord {
  ShortLock lock;  // lock 3 of slots.h: taken under a call lock, never with a state lock
  RequestFrame lastRequest{};
  ResponseArea lastResponse{};
  // The slot's frame that has been equal to lastRequest since its last copy, if any: a call on
  // that slot then writes its fields into both instead of copying the whole frame again.
  const RequestFrame* equalCopy = nullptr;
};

[[nodiscard]] ExchangeRecord& exchangeRecord() noexcept;

// Sends `frame` on the call's slot and gathers the reply into `reply`, never past its end: until
// the bytes that `shape` needs have arrived, and on to the size that the connection expects for
// replies of its kind (reply_framing.h). Bytes already waiting on the socket before the send (a
// late reply to an exchange that gave up, the late tail of a reply) are discarded first. Whatever
// arrived, also on failure, is merged into the record's response area, and `reply` then shows at
// least its first `shape.needed` bytes as the record holds them. Returns true when the whole
// frame went out and the needed bytes arrived within the reply wait. Fails without sending for
// an index out of range or a call that found its slot empty; a closed connection or a failed receive fails too.
[[nodiscard]] bool exchangeFrame(const SlotCall& call, std::span<const std::uint8_t> frame, ResponseArea& reply,
                                 const ReplyShape& shape) noexcept;

// One exchange of a frame builder: `writeFields(frame)` writes the bytes its frame kind defines
// into the process's latest frame, which the call's slot then sends as its own copy; then the
// frame is exchanged as exchangeFrame does. `writeFields` writes the same bytes whatever frame it
// is given, so it may run on the slot's copy too.
template <typename WriteFields>
[[nodiscard]] bool exchangeRequest(const SlotCall& call, WriteFields&& writeFields, ResponseArea& reply,
                                   const ReplyShape& shape) noexcept {
  RequestFrame* const frame = call.holdsSocket() ? &call.requestFrame() : nullptr;
  {
    ExchangeRecord& record = exchangeRecord();
    const std::lock_guard lock(record.lock);
    writeFields(record.lastRequest);
    if (frame == nullptr) {
      record.equalCopy = nullptr;  // the frame changed, and no slot's copy with it
    } else if (record.equalCopy == frame) {
      writeFields(*frame);
    } else {
      *frame = record.lastRequest;
      record.equalCopy = frame;
    }
  }
  return exchangeFrame(call, frame != nullptr ? std::span<const std::uint8_t>{*frame} : std::span<const std::uint8_t>{},
                       reply, shape);
}

}  // namespace bravik::link
