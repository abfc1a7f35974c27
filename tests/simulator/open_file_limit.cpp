// Room for every library slot's connection, both ends in this process, where the system limits
// the descriptors a process may hold. POSIX systems do (this file is built there only); Windows
// sets no such limit on sockets. The soft limit goes up once, before any test runs, as far as
// the hard limit allows; the scale test checks for the room it needs itself.
#include <sys/resource.h>

#include <algorithm>

namespace bravik::board::test {
namespace {

// More than the scale test needs (two per slot and some to spare), within usual hard limits.
constexpr rlim_t kWanted = 4096;

struct RaisedOnStart {
  RaisedOnStart() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
    if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= kWanted) return;
    limit.rlim_cur = limit.rlim_max == RLIM_INFINITY ? kWanted : std::min(kWanted, limit.rlim_max);
    setrlimit(RLIMIT_NOFILE, &limit);
  }
};

const RaisedOnStart raisedOnStart;

}  // namespace
}  // namespace bravik::board::test
