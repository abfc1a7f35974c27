// Identification text as the simulated memories carry it: fixed fields of space-padded ASCII.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace bravik::board {

struct Identification {
  std::string_view vendor;    // bytes 0-15
  std::string_view part;      // bytes 16-31
  std::string_view revision;  // bytes 32-35
  std::string_view serial;    // bytes 36-51
  std::string_view dateCode;  // bytes 52-59, YYYYMMDD
};

inline constexpr std::size_t kIdentificationSize = 60;

// Writes the fields at the start of `memory`, which must hold kIdentificationSize bytes.
void writeIdentification(std::span<std::uint8_t> memory, const Identification& identification);

}  // namespace bravik::board
