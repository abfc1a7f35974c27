// Socket options of the listener that differ between the systems.
#pragma once

namespace bravik::board::platform {

// Whether the listener sets SO_REUSEADDR. On POSIX systems it lets a restarted simulator take
// its port again while old connections linger in TIME_WAIT; on Windows it would let a second
// listener share a port in use, so that a taken port would go unnoticed.
[[nodiscard]] bool reuseListeningAddress();

}  // namespace bravik::board::platform
