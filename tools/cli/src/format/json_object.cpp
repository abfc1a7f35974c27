#include "format/json_object.h"

#include <array>
#include <charconv>
#include <cmath>

namespace bravik::cli {
namespace {

constexpr std::array<char, 16> kHexDigits = {'0', '1', '2', '3', '4', '5', '6', '7',
                                             '8', '9', 'a', 'b', 'c', 'd', 'e', 'f'};
constexpr unsigned char kFirstPlainCharacter = 0x20;
constexpr unsigned char kDelete = 0x7F;
constexpr unsigned kBitsPerDigit = 4;
constexpr unsigned char kDigitMask = 0x0F;
// Enough for any double in its shortest form.
constexpr std::size_t kNumberBufferSize = 32;

void appendUnicodeEscape(std::string& out, unsigned char c) {
  out += "\\u00";
  out += kHexDigits[c >> kBitsPerDigit];
  out += kHexDigits[c & kDigitMask];
}

}  // namespace

std::string jsonString(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default: {
        const auto code = static_cast<unsigned char>(c);
        if (code < kFirstPlainCharacter || code == kDelete) {
          appendUnicodeEscape(out, code);
        } else {
          out += c;
        }
      }
    }
  }
  out += '"';
  return out;
}

std::string jsonNumber(double value) {
  if (!std::isfinite(value)) return "null";
  std::array<char, kNumberBufferSize> buffer{};
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
  return {buffer.data(), result.ptr};
}

JsonObject& JsonObject::member(std::string_view key, std::string_view valueJson) {
  if (!members_.empty()) members_ += ", ";
  members_ += jsonString(key);
  members_ += ": ";
  members_ += valueJson;
  return *this;
}

JsonObject& JsonObject::text(std::string_view key, std::string_view value) { return member(key, jsonString(value)); }

JsonObject& JsonObject::number(std::string_view key, double value) { return member(key, jsonNumber(value)); }

JsonObject& JsonObject::integer(std::string_view key, std::int64_t value) { return member(key, std::to_string(value)); }

JsonObject& JsonObject::object(std::string_view key, const JsonObject& value) { return member(key, value.str()); }

std::string JsonObject::str() const { return "{" + members_ + "}"; }

}  // namespace bravik::cli
