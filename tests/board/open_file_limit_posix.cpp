#include <sys/resource.h>

#include <cerrno>
#include <cstring>

#include "open_file_limit.h"

namespace bravik::board::test {

bool raiseOpenFileLimit(std::size_t needed, std::string& why) {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) {
    why = std::string("getrlimit failed: ") + std::strerror(errno);
    return false;
  }
  const auto wanted = static_cast<rlim_t>(needed);
  if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= wanted) return true;
  if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < wanted) {
    why = "the hard limit on open files is " + std::to_string(limit.rlim_max) + ", " + std::to_string(needed) +
          " are needed";
    return false;
  }
  limit.rlim_cur = wanted;
  if (setrlimit(RLIMIT_NOFILE, &limit) != 0) {
    why = std::string("setrlimit failed: ") + std::strerror(errno);
    return false;
  }
  return true;
}

}  // namespace bravik::board::test
