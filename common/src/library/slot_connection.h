// Connecting a library slot. A failed Connect still leaves its socket in the slot, so the slot is
// disconnected at once then; SlotConnection also disconnects a connected slot with its scope.
// Inline over Bravik.h: whoever includes this links the board library.
#pragma once

#include <cstdint>

#include "Bravik.h"

namespace bravik::common {

// Connect(slot, ipText, port); on failure Disconnect(slot) as well, leaving the slot empty. True
// when the slot is connected. Waits as Connect waits (the connection's handshake).
[[nodiscard]] inline bool connectSlot(std::uint16_t slot, const char* ipText, std::uint16_t port) noexcept {
  if (Connect(slot, ipText, port) == 1) return true;
  Disconnect(slot);
  return false;
}

// A slot connected for a scope: connectSlot on construction, Disconnect on destruction when the
// connection was made.
class SlotConnection {
 public:
  SlotConnection(std::uint16_t slot, const char* ipText, std::uint16_t port) noexcept
      : slot_(slot), connected_(connectSlot(slot, ipText, port)) {}
  ~SlotConnection() {
    if (connected_) Disconnect(slot_);
  }
  SlotConnection(const SlotConnection&) = delete;
  SlotConnection& operator=(const SlotConnection&) = delete;

  [[nodiscard]] bool connected() const noexcept { return connected_; }
  [[nodiscard]] std::uint16_t slot() const noexcept { return slot_; }

 private:
  std::uint16_t slot_;
  bool connected_;
};

}  // namespace bravik::common
