#include "parsing/dotted_address.h"

#include <cstddef>
#include <vector>

namespace bravik::cli {
namespace {

constexpr std::size_t kFieldCount = 4;
constexpr std::size_t kMaxFieldDigits = 3;
constexpr int kMaxOctet = 255;
constexpr int kDecimalBase = 10;

std::vector<std::string_view> splitAtDots(std::string_view text) {
  std::vector<std::string_view> fields;
  for (std::size_t start = 0;;) {
    const std::size_t dot = text.find('.', start);
    fields.push_back(text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    if (dot == std::string_view::npos) return fields;
    start = dot + 1;
  }
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

std::optional<std::string> fieldProblem(std::string_view field) {
  const std::string shown = "'" + std::string(field) + "'";
  if (field.empty()) return "a field is empty";
  for (const char c : field) {
    if (!isDigit(c)) return "field " + shown + " is not a decimal number";
  }
  if (field.size() > 1 && field.front() == '0') return "field " + shown + " has a leading zero";
  if (field.size() > kMaxFieldDigits) return "field " + shown + " is above 255";
  int value = 0;
  for (const char c : field) value = value * kDecimalBase + (c - '0');
  if (value > kMaxOctet) return "field " + shown + " is above 255";
  return std::nullopt;
}

}  // namespace

std::optional<std::string> dottedAddressProblem(std::string_view text) {
  const std::string shown = "'" + std::string(text) + "'";
  const std::vector<std::string_view> fields = splitAtDots(text);
  if (fields.size() != kFieldCount) {
    return shown + " is not a dotted IPv4 address: it needs four fields, not " + std::to_string(fields.size());
  }
  for (const std::string_view field : fields) {
    if (auto problem = fieldProblem(field)) return shown + " is not a dotted IPv4 address: " + *problem;
  }
  return std::nullopt;
}

}  // namespace bravik::cli
