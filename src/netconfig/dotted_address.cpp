#include "netconfig/dotted_address.h"

#include <cstring>
#include <limits>

namespace bravik::netconfig {
namespace {

constexpr bool isFieldWhiteSpace(char c) noexcept {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

constexpr bool isDigit(char c) noexcept { return c >= '0' && c <= '9'; }

// The decimal digits of an octet, without leading zeros.
struct OctetDigits {
  char chars[3];
  std::size_t count;
};

constexpr OctetDigits decimalDigits(std::uint8_t octet) noexcept {
  OctetDigits digits{{}, 0};
  if (octet >= 100) digits.chars[digits.count++] = static_cast<char>('0' + octet / 100);
  if (octet >= 10) digits.chars[digits.count++] = static_cast<char>('0' + octet / 10 % 10);
  digits.chars[digits.count++] = static_cast<char>('0' + octet % 10);
  return digits;
}

}  // namespace

std::int32_t fieldValue(std::string_view field) noexcept {
  std::size_t at = 0;
  while (at < field.size() && isFieldWhiteSpace(field[at])) ++at;
  bool negative = false;
  if (at < field.size() && (field[at] == '+' || field[at] == '-')) negative = field[at++] == '-';

  // Accumulated in 64 bits and held just past the 32-bit range, so that no digit count overflows.
  constexpr std::int64_t kBeyondRange = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 2;
  std::int64_t magnitude = 0;
  for (; at < field.size() && isDigit(field[at]); ++at) {
    magnitude = magnitude * 10 + (field[at] - '0');
    if (magnitude > kBeyondRange) magnitude = kBeyondRange;
  }
  const std::int64_t value = negative ? -magnitude : magnitude;
  if (value > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
  if (value < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(value);
}

DottedFields splitDottedFields(const char* text) noexcept {
  DottedFields fields;
  const std::string_view rest(text);
  if (rest.empty()) return fields;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = rest.find(kOctetDelimiter, start);
    if (fields.count < kOctetCount) {
      const std::size_t length = end == std::string_view::npos ? std::string_view::npos : end - start;
      fields.leading[fields.count] = fieldValue(rest.substr(start, length));
    }
    ++fields.count;
    if (end == std::string_view::npos) return fields;
    start = end + 1;
  }
}

void DottedText::append(std::string_view part) noexcept {
  const std::size_t room = kLongest - length_;
  const std::size_t count = part.size() < room ? part.size() : room;
  std::memcpy(chars_.data() + length_, part.data(), count);
  length_ += count;
}

DottedText formatDottedAddress(std::uint16_t first, std::uint16_t second) noexcept {
  const std::uint8_t octets[] = {static_cast<std::uint8_t>(first & 0xFF), static_cast<std::uint8_t>(first >> 8),
                                 static_cast<std::uint8_t>(second & 0xFF), static_cast<std::uint8_t>(second >> 8)};
  DottedText text;
  for (std::size_t octet = 0; octet < std::size(octets); ++octet) {
    if (octet > 0) text.append(std::string_view(&kOctetDelimiter, 1));
    const OctetDigits digits = decimalDigits(octets[octet]);
    text.append(std::string_view(digits.chars, digits.count));
  }
  return text;
}

}  // namespace bravik::netconfig
