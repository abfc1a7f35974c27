#include <unistd.h>

#include "terminal/terminal.h"

namespace bravik::cli {

bool isTerminal(StandardStream stream) {
  return isatty(stream == StandardStream::output ? STDOUT_FILENO : STDERR_FILENO) == 1;
}

// Terminals here follow them already.
bool enableEscapeSequences() { return true; }

// Bytes go out unchanged here already.
void useBinaryStandardOutput() {}

}  // namespace bravik::cli
