// Fault injection at the system-call boundary: the library's calls to the sockets and sleep
// functions are routed through wrappers that can make the k-th call of the scenario thread fail,
// come back short, or be interrupted. On POSIX the linker's --wrap routes them
// (fault_injection_posix.cpp); on Windows the test links its own table of Winsock calls in place
// of the library's (fault_injection_windows.cpp).
#pragma once

#include <chrono>
#include <cstddef>
#include <string>

namespace bravik::test {

enum class FaultKind {
  none,
  fail,       // the call fails with an error, doing nothing (close: after closing)
  shortened,  // a send or receive moves fewer bytes than asked
  interrupt,  // the call is interrupted by a signal (connect and close: after their work)
  // From this send on, for kFullSendPathFor, the send path is full and signals keep coming: a
  // blocking send waits a while and is interrupted, a non-blocking one finds no room, a wait for
  // room finds none. Only sends get it.
  fullSendPath,
};

inline constexpr std::chrono::milliseconds kFullSendPathFor{2500};

// Whether the system's calls can meet this kind of fault at all. Winsock 2.2 has no interrupted
// calls: WSAEINTR comes only from cancelling a blocking call of Winsock 1.1.
[[nodiscard]] bool canInject(FaultKind kind);

// Arms the calling thread: from now on its wrapped calls are counted, and call number `faultAt`
// (counted from 1) gets `kind`. The other threads' calls pass through untouched.
void armFaults(FaultKind kind, std::size_t faultAt);
// The same, counting only the calls named `name` towards `faultAt`.
void armFaultsOn(FaultKind kind, const char* name, std::size_t faultAt);
void disarmFaults();

// Wrapped calls that the calling thread made since it was armed.
[[nodiscard]] std::size_t countedCalls();
// Those of them that were named `name` ("connect", "send", ...).
[[nodiscard]] std::size_t countedCalls(const char* name);
// Name of the call that got the fault, or empty if none did.
[[nodiscard]] std::string faultedCall();

// For the wrappers: counts one call named `name` on the calling thread, if it is armed, and tells
// which fault the call gets.
[[nodiscard]] FaultKind nextCall(const char* name);

}  // namespace bravik::test
