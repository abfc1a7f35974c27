// Room for every library slot's connection, both ends in this process, where the system limits
// the descriptors a process may hold (this file is built on POSIX systems only; Windows sets no
// such limit on sockets). The soft limit goes up once, before any test runs, as far as the hard
// limit allows; the scale test checks for the room it needs itself.
#include "system/descriptor_limit.h"

namespace bravik::board::test {
namespace {

// More than the scale test needs (two per slot and some to spare), within usual hard limits.
constexpr std::size_t kWanted = 4096;

const bool raisedOnStart = bravik::common::raiseDescriptorLimitTo(kWanted);

}  // namespace
}  // namespace bravik::board::test
