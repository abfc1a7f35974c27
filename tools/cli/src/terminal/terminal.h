// The terminal the tool runs in: whether the standard streams are terminals, making terminals
// follow the escape sequences that redraw the monitor's table (one source file per system
// implements these two), and Ctrl-C for the commands that run long: the first one asks the
// command to stop at its next check (between two exchanges with the board); a second one ends
// the program at once, by the system's default action, even while a call waits for the board.
#pragma once

namespace bravik::cli {

enum class StandardStream { output, error };

[[nodiscard]] bool isTerminal(StandardStream stream);

// Lets a Windows console interpret ANSI escape sequences; returns whether they can be used.
bool enableEscapeSequences();

// Installs the handler of the first Ctrl-C.
void catchInterrupt();
// The same for SIGTERM, as a service manager or a test executive ends a run.
void catchTermination();

[[nodiscard]] bool interruptRequested();

// Makes standard output carry bytes unchanged (Windows would write each newline as CR LF).
void useBinaryStandardOutput();

}  // namespace bravik::cli
