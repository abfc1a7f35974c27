#include "open_file_limit.h"

namespace bravik::board::test {

// Windows sets no per-process limit on sockets that would need raising.
bool raiseOpenFileLimit(std::size_t, std::string&) { return true; }

}  // namespace bravik::board::test
