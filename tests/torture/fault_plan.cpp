// The fault plan of the armed thread, shared by the POSIX wrappers and the Winsock table: which
// wrapped call gets which fault.
#include "torture/fault_injection.h"

namespace bravik::test {
namespace {

thread_local bool armed = false;
thread_local FaultKind faultKind = FaultKind::none;
thread_local std::size_t faultAt = 0;
thread_local std::size_t calls = 0;
thread_local const char* faulted = nullptr;

}  // namespace

FaultKind nextCall(const char* name) {
  if (!armed) return FaultKind::none;
  if (++calls != faultAt) return FaultKind::none;
  faulted = name;
  return faultKind;
}

void armFaults(FaultKind kind, std::size_t at) {
  armed = true;
  faultKind = kind;
  faultAt = at;
  calls = 0;
  faulted = nullptr;
}

void disarmFaults() { armed = false; }
std::size_t countedCalls() { return calls; }
std::string faultedCall() { return faulted == nullptr ? std::string() : std::string(faulted); }

}  // namespace bravik::test
