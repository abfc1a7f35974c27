// Fault injection at the system-call boundary: the library's calls to the sockets and sleep
// functions are routed (with the linker's --wrap) through wrappers that can make the k-th call
// of the scenario thread fail, come back short, or be interrupted.
#pragma once

#include <cstddef>
#include <string>

namespace bravik::test {

enum class FaultKind {
  none,
  fail,       // the call fails with an error, doing nothing (close: after closing)
  shortened,  // a send or receive moves fewer bytes than asked
  interrupt,  // the call is interrupted by a signal (connect and close: after their work)
};

// Arms the calling thread: from now on its wrapped calls are counted, and call number `faultAt`
// (counted from 1) gets `kind`. The other threads' calls pass through untouched.
void armFaults(FaultKind kind, std::size_t faultAt);
void disarmFaults();

// Wrapped calls that the calling thread made since it was armed.
[[nodiscard]] std::size_t countedCalls();
// Name of the call that got the fault, or empty if none did.
[[nodiscard]] std::string faultedCall();

}  // namespace bravik::test
