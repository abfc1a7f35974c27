// A board that never answers: a loopback listener that never accepts. The system completes
// every handshake on its own and keeps the requests unread, so a call on a slot connected here
// waits until its reply time-out or until the slot is disconnected.
#pragma once

#include <cstdint>
#include <memory>

namespace bravik::bench {

class SilentBoard {
 public:
  SilentBoard();   // listens on 127.0.0.1 at a port the system picks
  ~SilentBoard();  // closes the listener and every connection still queued on it
  SilentBoard(const SilentBoard&) = delete;
  SilentBoard& operator=(const SilentBoard&) = delete;

  [[nodiscard]] std::uint16_t port() const noexcept;

 private:
  struct Listener;
  std::unique_ptr<Listener> listener_;
};

}  // namespace bravik::bench
