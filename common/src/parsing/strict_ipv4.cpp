#include "parsing/strict_ipv4.h"

#include <algorithm>
#include <cstddef>
#include <optional>

namespace bravik::common {
namespace {

constexpr std::size_t kMaxFieldDigits = 3;
constexpr unsigned kMaxOctet = 255;
constexpr unsigned kDecimalBase = 10;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Why the field is no octet; nothing, with the octet set, when it is one.
std::optional<std::string> fieldProblem(std::string_view field, std::uint8_t& octet) {
  const std::string shown = "'" + std::string(field) + "'";
  if (field.empty()) return "a field is empty";
  if (!std::ranges::all_of(field, isDigit)) return "field " + shown + " is not a decimal number";
  if (field.size() > 1 && field.front() == '0') return "field " + shown + " has a leading zero";
  if (field.size() > kMaxFieldDigits) return "field " + shown + " is above 255";
  unsigned value = 0;
  for (const char c : field) value = value * kDecimalBase + static_cast<unsigned>(c - '0');
  if (value > kMaxOctet) return "field " + shown + " is above 255";
  octet = static_cast<std::uint8_t>(value);
  return std::nullopt;
}

}  // namespace

ParsedIpv4 parseStrictIpv4(std::string_view text) {
  ParsedIpv4 parsed;
  const std::string refusal = "'" + std::string(text) + "' is not a dotted IPv4 address: ";
  const auto fields = static_cast<std::size_t>(std::ranges::count(text, '.')) + 1;
  if (fields != parsed.octets.size()) {
    parsed.problem = refusal + "it needs four fields, not " + std::to_string(fields);
    return parsed;
  }
  std::size_t start = 0;
  for (std::uint8_t& octet : parsed.octets) {
    const std::size_t dot = std::min(text.find('.', start), text.size());
    if (auto problem = fieldProblem(text.substr(start, dot - start), octet)) {
      return {.octets = {}, .problem = refusal + *problem};
    }
    start = dot + 1;
  }
  return parsed;
}

}  // namespace bravik::common
