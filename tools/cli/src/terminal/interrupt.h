// Ctrl-C for the commands that run long: the first one asks the command to stop at its next
// check (between two exchanges with the board); a second one ends the program at once, by the
// system's default action, even while a call waits for the board.
#pragma once

namespace bravik::cli {

// Installs the handler of the first Ctrl-C.
void catchInterrupt();

[[nodiscard]] bool interruptRequested();

}  // namespace bravik::cli
