// The hostile board fuzzer's time scale, which the board sets: on loopback sockets the waits
// cost real time and are shortened, on the in-memory sockets the clock is simulated and exact.
#pragma once

#include <chrono>

namespace bravik::fuzz {

// The library's reply wait while fuzzing.
extern const std::chrono::milliseconds kReplyWait;
// How much earlier than the reply wait a silent exchange may end when measured by the fuzzer.
extern const std::chrono::milliseconds kClockTolerance;
// Room for scheduling on a loaded machine, on top of the waits and pauses that a call may make.
extern const std::chrono::milliseconds kCallSlack;

}  // namespace bravik::fuzz
