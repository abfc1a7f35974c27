#include "format/hex_text.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace bravik::cli {
namespace {

constexpr std::size_t kHexNumberBufferSize = 16;  // "0x" and up to 8 digits

constexpr std::array<char, 16> kHexDigits = {'0', '1', '2', '3', '4', '5', '6', '7',
                                             '8', '9', 'a', 'b', 'c', 'd', 'e', 'f'};
constexpr unsigned kOffsetDigits = 8;
constexpr unsigned kBitsPerDigit = 4;
constexpr std::uint8_t kDigitMask = 0x0F;
constexpr std::size_t kBytesPerGroup = 2;
constexpr std::uint8_t kFirstPrintable = 0x20;
constexpr std::uint8_t kLastPrintable = 0x7E;
// Two digits a byte and a space after every group.
constexpr std::size_t kHexColumnWidth = kHexDumpLineBytes * 2 + kHexDumpLineBytes / kBytesPerGroup;

void appendHexByte(std::string& out, std::uint8_t byte) {
  out += kHexDigits[byte >> kBitsPerDigit];
  out += kHexDigits[byte & kDigitMask];
}

char shownCharacter(std::uint8_t byte) {
  return byte >= kFirstPrintable && byte <= kLastPrintable ? static_cast<char>(byte) : '.';
}

}  // namespace

std::string hexText(std::uint32_t value, unsigned digits) {
  std::array<char, kHexNumberBufferSize> text{};
  std::snprintf(text.data(), text.size(), "0x%0*X", static_cast<int>(digits), static_cast<unsigned>(value));
  return text.data();
}

std::string decimalAndHex(std::uint32_t value, unsigned digits) {
  return std::to_string(value) + " (" + hexText(value, digits) + ")";
}

std::string hexDumpLine(std::uint32_t offset, std::span<const std::uint8_t> bytes) {
  bytes = bytes.first(std::min(bytes.size(), kHexDumpLineBytes));
  std::string line;
  for (unsigned digit = kOffsetDigits; digit-- > 0;) {
    line += kHexDigits[(offset >> (digit * kBitsPerDigit)) & kDigitMask];
  }
  line += ": ";
  const std::size_t hexStart = line.size();
  for (std::size_t index = 0; index < bytes.size(); ++index) {
    appendHexByte(line, bytes[index]);
    if (index % kBytesPerGroup == kBytesPerGroup - 1) line += ' ';
  }
  line.resize(hexStart + kHexColumnWidth, ' ');
  line += ' ';
  for (const std::uint8_t byte : bytes) line += shownCharacter(byte);
  return line;
}

std::string hexDump(std::uint32_t firstOffset, std::span<const std::uint8_t> bytes) {
  std::string dump;
  for (std::size_t start = 0; start < bytes.size(); start += kHexDumpLineBytes) {
    const std::size_t count = std::min(kHexDumpLineBytes, bytes.size() - start);
    // Offsets wrap like the 32-bit column they are printed in.
    dump += hexDumpLine(firstOffset + static_cast<std::uint32_t>(start), bytes.subspan(start, count));
    dump += '\n';
  }
  return dump;
}

}  // namespace bravik::cli
