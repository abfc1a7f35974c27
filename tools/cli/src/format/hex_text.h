// Hexadecimal for people: numbers ("0x0CE4") and bytes as a hex and ASCII table, one line per
// 16 bytes:
//   00000010: 4253 494d 2d4d 4f44 554c 452d 3136 2020  BSIM-MODULE-16
// the offset of the line's first byte, the bytes in pairs, then the printable ones as text
// (others as '.'). A short last line keeps the text column in place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace bravik::cli {

// 0x and at least `digits` upper-case digits.
[[nodiscard]] std::string hexText(std::uint32_t value, unsigned digits);

// "3300 (0x0CE4)": decimal, then hexadecimal with `digits` digits.
[[nodiscard]] std::string decimalAndHex(std::uint32_t value, unsigned digits);

inline constexpr std::size_t kHexDumpLineBytes = 16;

// One line without its newline; `bytes` holds at most kHexDumpLineBytes.
[[nodiscard]] std::string hexDumpLine(std::uint32_t offset, std::span<const std::uint8_t> bytes);

// Every line, each ending in a newline; the first byte is at `firstOffset`.
[[nodiscard]] std::string hexDump(std::uint32_t firstOffset, std::span<const std::uint8_t> bytes);

}  // namespace bravik::cli
