#include "support/connected_slots.h"

#include <Bravik.h>

#include <stdexcept>
#include <string>

namespace bravik::bench {

ConnectedSlots::ConnectedSlots(std::uint16_t first, std::size_t count, std::uint16_t port) : first_(first) {
  for (; connected_ < count; ++connected_) {
    const auto slot = static_cast<std::uint16_t>(first_ + connected_);
    if (Connect(slot, kLoopbackText, port) != 1) {
      Disconnect(slot);  // the slot keeps its socket after a failed connect
      disconnectAll();
      throw std::runtime_error("cannot connect slot " + std::to_string(slot));
    }
  }
}

ConnectedSlots::~ConnectedSlots() { disconnectAll(); }

void ConnectedSlots::disconnectAll() noexcept {
  for (; connected_ > 0; --connected_) Disconnect(static_cast<std::uint16_t>(first_ + connected_ - 1));
}

}  // namespace bravik::bench
