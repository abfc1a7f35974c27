// Conversions between dotted IPv4 text and the two register words in which the board keeps each
// network setting (the earlier octet of each pair in the low byte).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace bravik::netconfig {

inline constexpr char kOctetDelimiter = '.';
inline constexpr std::size_t kOctetCount = 4;

// A dotted text as the network setters read it: the values of its first four fields, and how
// many fields it has, with nothing allocated however long the text is.
struct DottedFields {
  std::array<std::int32_t, kOctetCount> leading{};  // 0 for fields the text does not have
  std::size_t count = 0;                            // the empty text has none; n dots make n + 1
};

// Cuts `text` (up to its NUL) at every dot; each field becomes a signed decimal integer:
// leading white space and one sign are allowed, the run of digits after them counts, the rest of
// the field is ignored, no digits give 0, and values clamp to the signed 32-bit range.
[[nodiscard]] DottedFields splitDottedFields(const char* text) noexcept;

// The field conversion of splitDottedFields, for one field.
[[nodiscard]] std::int32_t fieldValue(std::string_view field) noexcept;

// The pair word of two values, in 16-bit arithmetic: (high << 8) | low, each taken modulo 2^16.
[[nodiscard]] constexpr std::uint16_t packOctetPair(std::int32_t low, std::int32_t high) noexcept {
  constexpr std::uint32_t kWordMask = 0xFFFF;
  const std::uint32_t lowBits = static_cast<std::uint32_t>(low) & kWordMask;
  const std::uint32_t highBits = (static_cast<std::uint32_t>(high) << 8) & kWordMask;
  return static_cast<std::uint16_t>(highBits | lowBits);
}

// Dotted text of at most 15 characters, kept without allocating.
class DottedText {
 public:
  static constexpr std::size_t kLongest = 15;  // 255.255.255.255

  [[nodiscard]] std::string_view view() const noexcept { return {chars_.data(), length_}; }
  void append(std::string_view part) noexcept;

 private:
  std::array<char, kLongest> chars_{};
  std::size_t length_ = 0;
};

// "a.b.c.d" from the octets of the two pair words: first = a | b << 8, second = c | d << 8.
[[nodiscard]] DottedText formatDottedAddress(std::uint16_t first, std::uint16_t second) noexcept;

}  // namespace bravik::netconfig
