// Reference models of the dotted-text rules, written independently of the library's code: the
// fields come from the C library's strtol, the text from std::to_string.
#pragma once

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace bravik::fuzz {

// One field: strtol's reading of a base-10 number (white space, one sign, the digits, the rest
// ignored), clamped to the signed 32-bit range.
inline std::int32_t modelFieldValue(std::string_view field) {
  const std::string copy(field);
  errno = 0;
  const long long value = std::strtoll(copy.c_str(), nullptr, 10);
  return static_cast<std::int32_t>(std::clamp<long long>(value, INT32_MIN, INT32_MAX));
}

// The text up to its first NUL cut at every delimiter; the empty text has no fields.
inline std::vector<std::int32_t> modelSplit(std::string_view text, char delimiter) {
  text = text.substr(0, std::min(text.find('\0'), text.size()));
  std::vector<std::int32_t> fields;
  if (text.empty()) return fields;
  std::string field;
  for (const char c : text) {
    if (c == delimiter) {
      fields.push_back(modelFieldValue(field));
      field.clear();
    } else {
      field.push_back(c);
    }
  }
  fields.push_back(modelFieldValue(field));
  return fields;
}

// (high << 8) | low in 16 bits: the low word's bits, or-ed with the high value's low byte
// moved up a byte; residues taken in 64-bit arithmetic.
inline std::uint16_t modelPair(std::int32_t low, std::int32_t high) {
  const auto residue = [](std::int64_t value, std::int64_t modulus) { return ((value % modulus) + modulus) % modulus; };
  return static_cast<std::uint16_t>(residue(low, 65536) | residue(high, 256) * 256);
}

inline std::string modelDottedText(std::uint16_t first, std::uint16_t second) {
  return std::to_string(first & 0xFF) + "." + std::to_string(first >> 8) + "." + std::to_string(second & 0xFF) + "." +
         std::to_string(second >> 8);
}

// Exactly four fields of one to three digits, each 0 to 255 without a leading zero.
inline bool isDottedAddress(std::string_view text) {
  int fields = 0;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = std::min(text.find('.', start), text.size());
    const std::string_view field = text.substr(start, end - start);
    if (field.empty() || field.size() > 3) return false;
    if (!std::all_of(field.begin(), field.end(), [](char c) { return c >= '0' && c <= '9'; })) return false;
    if (field.size() > 1 && field[0] == '0') return false;
    if (std::stoi(std::string(field)) > 255) return false;
    ++fields;
    if (end == text.size()) return fields == 4;
    start = end + 1;
  }
}

}  // namespace bravik::fuzz
