// One request-reply exchange on a slot's connection.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace bravik::link {

// Sends all of `frame` on the socket of slot `connIndex`, then gathers the reply into `reply`
// until at least `replyBytesNeeded` bytes have arrived, never past the end of `reply`.
// Bytes already waiting on the socket before the send (a late reply to an exchange that gave
// up, the surplus of a longer reply) are discarded first. Returns true when the whole frame
// went out and the needed bytes arrived within the reply wait. Fails without sending for an
// index out of range or an empty slot; a closed connection or a failed receive fails too.
// `reply` keeps what it held past the bytes that arrive.
[[nodiscard]] bool ExchangeFrame(std::uint16_t connIndex, std::span<const std::uint8_t> frame,
                                 std::span<std::uint8_t> reply, std::size_t replyBytesNeeded) noexcept;

// The exchange of the request frame and the response area that every frame builder uses.
[[nodiscard]] bool ExchangeRequestFrame(std::uint16_t connIndex, std::size_t replyBytesNeeded) noexcept;

}  // namespace bravik::link
