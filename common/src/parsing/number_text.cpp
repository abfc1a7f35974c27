#include "parsing/number_text.h"

#include <charconv>
#include <system_error>

namespace bravik::common {
namespace {

constexpr int kDecimal = 10;
constexpr int kHexadecimal = 16;

bool hasHexPrefix(std::string_view text) {
  return text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
}

std::string quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

}  // namespace

ParsedNumber parseNumber(std::string_view text, std::uint64_t maximum) {
  const bool hex = hasHexPrefix(text);
  const std::string_view digits = hex ? text.substr(2) : text;
  const std::string range = "above the largest value, " + std::to_string(maximum);
  if (digits.empty()) return {0, quoted(text) + " is not a number (decimal, or hexadecimal after 0x)"};

  std::uint64_t value = 0;
  const char* end = digits.data() + digits.size();
  const auto [stop, error] = std::from_chars(digits.data(), end, value, hex ? kHexadecimal : kDecimal);
  if (error == std::errc::result_out_of_range) return {0, quoted(text) + " is " + range};
  if (error != std::errc{} || stop != end) {
    return {0, quoted(text) + " is not a number (decimal, or hexadecimal after 0x)"};
  }
  if (value > maximum) return {0, quoted(text) + " is " + range};
  return {value, {}};
}

}  // namespace bravik::common
