#include "identification.h"

#include <algorithm>

namespace bravik::board {
namespace {

struct Field {
  std::size_t offset;
  std::size_t size;
};

constexpr Field kVendor{0, 16};
constexpr Field kPart{16, 16};
constexpr Field kRevision{32, 4};
constexpr Field kSerial{36, 16};
constexpr Field kDateCode{52, 8};
static_assert(kDateCode.offset + kDateCode.size == kIdentificationSize);

constexpr std::uint8_t kPadding = ' ';

void writeField(std::span<std::uint8_t> memory, Field field, std::string_view text) {
  const std::span<std::uint8_t> place = memory.subspan(field.offset, field.size);
  std::ranges::fill(place, kPadding);
  const std::size_t length = std::min(text.size(), field.size);
  std::ranges::transform(text.substr(0, length), place.begin(),
                         [](char c) { return static_cast<std::uint8_t>(c); });
}

}  // namespace

void writeIdentification(std::span<std::uint8_t> memory, const Identification& identification) {
  writeField(memory, kVendor, identification.vendor);
  writeField(memory, kPart, identification.part);
  writeField(memory, kRevision, identification.revision);
  writeField(memory, kSerial, identification.serial);
  writeField(memory, kDateCode, identification.dateCode);
}

}  // namespace bravik::board
