#include "memory_page.h"

#include <bit>

namespace bravik::module {

MemoryPage::MemoryPage(std::span<const std::uint8_t> bytes, std::size_t firstAddress)
    : bytes_(bytes), firstAddress_(firstAddress) {}

std::uint8_t MemoryPage::byte(std::size_t address) const { return bytes_[address - firstAddress_]; }

bool MemoryPage::bit(std::size_t address, unsigned bitNumber) const { return ((byte(address) >> bitNumber) & 1U) != 0; }

std::uint16_t MemoryPage::word(std::size_t address) const {
  return static_cast<std::uint16_t>((byte(address) << 8U) | byte(address + 1));
}

std::int16_t MemoryPage::signedWord(std::size_t address) const { return std::bit_cast<std::int16_t>(word(address)); }

float MemoryPage::single(std::size_t address) const {
  const auto bits = (std::uint32_t{word(address)} << 16U) | word(address + 2);
  return std::bit_cast<float>(bits);
}

std::string MemoryPage::text(std::size_t address, std::size_t count) const {
  std::string result;
  for (std::size_t at = address; at < address + count; ++at) {
    const auto character = static_cast<char>(byte(at));
    result.push_back(character >= ' ' && character <= '~' ? character : '?');
  }
  // Only the NULs and spaces at the end pad the field; a NUL elsewhere shows as '?'.
  std::size_t kept = count;
  while (kept > 0 && (byte(address + kept - 1) == 0 || byte(address + kept - 1) == ' ')) --kept;
  result.resize(kept);
  return result;
}

bool MemoryPage::checksumMatches(std::size_t first, std::size_t last, std::size_t checksumAddress) const {
  unsigned sum = 0;
  for (std::size_t at = first; at <= last; ++at) sum += byte(at);
  return (sum & 0xFFU) == byte(checksumAddress);
}

std::optional<MemoryPage> pageOf(std::span<const std::uint8_t> image, std::size_t imageOffset, std::size_t size,
                                 std::size_t firstAddress) {
  if (image.size() < imageOffset + size) return std::nullopt;
  return MemoryPage(image.subspan(imageOffset, size), firstAddress);
}

}  // namespace bravik::module
