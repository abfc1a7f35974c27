// Single register reads and writes, the one path by which every register-based call reaches the
// board. The caller holds the library lock.
#pragma once

#include <cstdint>

namespace bravik::registers {

struct RegisterRead {
  bool succeeded;
  // Decoded on every read, also a failed one; it then carries no meaning.
  std::uint16_t word;
};

[[nodiscard]] RegisterRead readRegister(std::uint16_t connIndex, std::uint16_t bank, std::uint16_t reg) noexcept;

[[nodiscard]] bool writeRegister(std::uint16_t connIndex, std::uint16_t bank, std::uint16_t reg,
                                 std::uint16_t word) noexcept;

}  // namespace bravik::registers
