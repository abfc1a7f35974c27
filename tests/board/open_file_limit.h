// Room for many sockets in this process.
#pragma once

#include <cstddef>
#include <string>

namespace bravik::board::test {

// Raises the limit on open descriptors to at least `needed` where the system has one, as far as
// its hard limit allows. Returns false, with the reason in `why`, when it cannot reach `needed`.
bool raiseOpenFileLimit(std::size_t needed, std::string& why);

}  // namespace bravik::board::test
