// Whether the standard streams are terminals, and making terminals follow the escape sequences
// that redraw the monitor's table. One source file per system implements these.
#pragma once

namespace bravik::cli {

enum class StandardStream { output, error };

[[nodiscard]] bool isTerminal(StandardStream stream);

// Lets a Windows console interpret ANSI escape sequences; returns whether they can be used.
bool enableEscapeSequences();

}  // namespace bravik::cli
