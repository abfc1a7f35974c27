#include "format/hex_text.h"

#include <array>
#include <cstdio>

namespace bravik::cli {
namespace {

constexpr std::size_t kBufferSize = 16;  // "0x" and up to 8 digits

}  // namespace

std::string hexText(std::uint32_t value, unsigned digits) {
  std::array<char, kBufferSize> text{};
  std::snprintf(text.data(), text.size(), "0x%0*X", static_cast<int>(digits), static_cast<unsigned>(value));
  return text.data();
}

std::string decimalAndHex(std::uint32_t value, unsigned digits) {
  return std::to_string(value) + " (" + hexText(value, digits) + ")";
}

}  // namespace bravik::cli
