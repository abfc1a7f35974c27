// The fault plan of the armed thread, shared by the POSIX wrappers and the Winsock table: which
// wrapped call gets which fault.
#include "torture/fault_injection.h"

#include <array>
#include <cstring>

namespace bravik::test {
namespace {

thread_local bool armed = false;
thread_local FaultKind faultKind = FaultKind::none;
thread_local std::size_t faultAt = 0;
thread_local std::size_t calls = 0;
thread_local const char* faulted = nullptr;
thread_local const char* countedName = nullptr;  // only these count towards faultAt; nullptr: all

// Calls per name since the thread was armed; the wrappers name a few dozen calls at most.
struct NamedCount {
  const char* name = nullptr;
  std::size_t calls = 0;
};
thread_local std::array<NamedCount, 32> namedCounts{};

void countNamed(const char* name) {
  for (NamedCount& entry : namedCounts) {
    if (entry.name == nullptr) entry.name = name;
    if (std::strcmp(entry.name, name) == 0) {
      ++entry.calls;
      return;
    }
  }
}

}  // namespace

FaultKind nextCall(const char* name) {
  if (!armed) return FaultKind::none;
  countNamed(name);
  if (countedName != nullptr && std::strcmp(countedName, name) != 0) return FaultKind::none;
  if (++calls != faultAt) return FaultKind::none;
  faulted = name;
  return faultKind;
}

void armFaults(FaultKind kind, std::size_t at) { armFaultsOn(kind, nullptr, at); }

void armFaultsOn(FaultKind kind, const char* name, std::size_t at) {
  armed = true;
  countedName = name;
  faultKind = kind;
  faultAt = at;
  calls = 0;
  faulted = nullptr;
  namedCounts = {};
}

void disarmFaults() { armed = false; }
std::size_t countedCalls() { return calls; }

std::size_t countedCalls(const char* name) {
  for (const NamedCount& entry : namedCounts) {
    if (entry.name != nullptr && std::strcmp(entry.name, name) == 0) return entry.calls;
  }
  return 0;
}
std::string faultedCall() { return faulted == nullptr ? std::string() : std::string(faulted); }

}  // namespace bravik::test
