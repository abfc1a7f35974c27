#include <string>

#include "decoders.h"

namespace bravik::module {

std::string decodeImage(std::span<const std::uint8_t> image) {
  if (image.empty()) return errorJson("empty image", std::nullopt).dump();
  if (image.size() < kFirstBytes) {
    return errorJson("truncated image: " + std::to_string(image.size()) + " bytes", std::nullopt).dump();
  }
  const std::uint8_t identifier = image[0];
  const auto kind = moduleKindOf(identifier);
  if (!kind) {
    constexpr std::string_view kDigits = "0123456789ABCDEF";
    std::string text = "unsupported module type 0x";
    text.push_back(kDigits[identifier >> 4U]);
    text.push_back(kDigits[identifier & 0x0FU]);
    return errorJson(text, identifier).dump();
  }
  switch (kind->standard) {
    case Standard::sff8472: return decodeSff8472(image, *kind).dump();
    case Standard::sff8636: return decodeSff8636(image, *kind).dump();
    case Standard::cmis: return decodeCmis(image, *kind).dump();
  }
  return errorJson("unsupported module type", identifier).dump();
}

}  // namespace bravik::module
