#include "terminal/terminal.h"

#include <csignal>

namespace bravik::cli {
namespace {

volatile std::sig_atomic_t requested = 0;

extern "C" void onInterrupt(int signal) {
  requested = 1;
  // Only async-signal-safe work here: the next such signal takes the default action.
  std::signal(signal, SIG_DFL);
}

}  // namespace

void catchInterrupt() {
  requested = 0;
  std::signal(SIGINT, onInterrupt);
}

void catchTermination() { std::signal(SIGTERM, onInterrupt); }

bool interruptRequested() { return requested != 0; }

}  // namespace bravik::cli
