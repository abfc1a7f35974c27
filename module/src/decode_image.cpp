// decodeModule: the image's layout from its identifier and length, then its standard's decoder.
#include <algorithm>
#include <array>
#include <string>

#include "bravik_module/decode.h"
#include "decoders.h"
#include "fields.h"

namespace bravik::module {
namespace {

std::string hexByte(std::uint8_t value) {
  constexpr std::string_view kDigits = "0123456789ABCDEF";
  return {'0', 'x', kDigits[value >> 4U], kDigits[value & 0x0FU]};
}

std::string pageName(std::uint8_t page) {
  constexpr std::string_view kDigits = "0123456789abcdef";
  return {kDigits[page >> 4U], kDigits[page & 0x0FU], 'h'};
}

// The missing pages that the layout holds, by name, in image order.
std::vector<std::string> missingNames(const ImageLayout& layout, const MissingPages& missing) {
  std::vector<std::string> names;
  for (const PageInImage& page : layout.upperPages) {
    if (std::ranges::find(missing.upperPages, page.page) != missing.upperPages.end())
      names.push_back(pageName(page.page));
  }
  if (layout.diagnostics && missing.diagnostics) names.emplace_back("a2h");
  return names;
}

}  // namespace

Decoded decodeModule(std::span<const std::uint8_t> image, const MissingPages& missing) {
  if (image.empty()) return DecodeError{"empty image", std::nullopt};
  if (image.size() < kFirstBytes) {
    return DecodeError{"truncated image: " + std::to_string(image.size()) + " bytes", std::nullopt};
  }
  const std::uint8_t identifier = image[0];
  const auto kind = moduleKindOf(identifier);
  if (!kind) return DecodeError{"unsupported module type " + hexByte(identifier), identifier};
  const ImageLayout* layout = imageLayoutOf(kind->standard, image.size());
  if (layout == nullptr) {
    return DecodeError{"an image of " + std::to_string(image.size()) + " bytes is no " +
                           std::string(standardName(kind->standard)) + " layout (" + layoutSizes(kind->standard) +
                           " bytes)",
                       identifier};
  }
  ImageView view(image, *layout, missing);
  Module module;
  switch (kind->standard) {
    case Standard::sff8472: module = decodeSff8472(view, *kind); break;
    case Standard::sff8636: module = decodeSff8636(view, *kind); break;
    case Standard::cmis: module = decodeCmis(view, *kind); break;
  }
  module.connectorName = connectorNameOf(static_cast<std::uint8_t>(module.connector));
  module.layout = layout->name;
  module.missingPages = missingNames(*layout, missing);
  return module;
}

}  // namespace bravik::module
