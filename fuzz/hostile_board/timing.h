// The hostile board fuzzer's time scale.
#pragma once

#include <chrono>

namespace bravik::fuzz {

// The library's reply wait, shortened so that a silent board costs little. (The first receive of
// an exchange is bounded by the kernel's tick-based socket time-out, so a silent exchange lasts
// one to two ticks longer: 4 to 8 ms at 250 Hz.)
inline constexpr std::chrono::milliseconds kReplyWait{4};
// A slow board's pause before a piece of its reply.
inline constexpr std::chrono::milliseconds kPieceDelay{1};
// How long a board with delayed acknowledgements leaves a request unacknowledged.
inline constexpr std::chrono::milliseconds kLateAcknowledgement{2};
// A reply byte sent this long before the library's earliest possible deadline has surely arrived
// before that deadline: loopback delivers within the sending call, this is room for a busy machine.
inline constexpr std::chrono::milliseconds kArrivalMargin{2};
// How much earlier than the reply wait a silent exchange may end when measured here: the kernel's
// tick clock and the steady clock disagree by some microseconds.
inline constexpr std::chrono::milliseconds kClockTolerance{1};
// Room for scheduling on a loaded machine, on top of the waits and pauses that a call may make.
inline constexpr std::chrono::milliseconds kCallSlack{500};
// The longest the board waits, after a call returned, for requests of that call still on the way.
inline constexpr std::chrono::milliseconds kSettleBound{1000};

}  // namespace bravik::fuzz
