// Single register reads and writes, the one path by which every register-based call reaches the
// board. Each runs inside its exported call's hold on the slot.
#pragma once

#include <cstdint>

#include "link/slots.h"

namespace bravik::registers {

struct RegisterRead {
  bool succeeded;
  // Decoded on every read, also a failed one; it then carries no meaning.
  std::uint16_t word;
};

[[nodiscard]] RegisterRead readRegister(const link::SlotCall& call, std::uint16_t bank, std::uint16_t reg) noexcept;

[[nodiscard]] bool writeRegister(const link::SlotCall& call, std::uint16_t bank, std::uint16_t reg,
                                 std::uint16_t word) noexcept;

}  // namespace bravik::registers
