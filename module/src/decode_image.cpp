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

// The pages the reader names missing and those of the layout past the image's end, in page order.
std::vector<std::uint8_t> missingPagesOf(const ImageLayout& layout, std::size_t size, const ReadFacts& read) {
  std::vector<std::uint8_t> pages = read.missingPages;
  for (const PageInImage& page : layout.upperPages) {
    if (page.imageOffset + kUpperPageSize > size) pages.push_back(page.page);
  }
  std::sort(pages.begin(), pages.end());
  pages.erase(std::unique(pages.begin(), pages.end()), pages.end());
  return pages;
}

// What the memory of a module without supply shows is no measurement.
void withoutMeasurements(Module& module) {
  if (module.diagnostics) {
    module.diagnostics->temperatureC.reset();
    module.diagnostics->supplyV.reset();
    for (LaneMonitors& lane : module.diagnostics->lanes) lane = LaneMonitors{};
  }
  module.flags.reset();
  for (LaneStatus& lane : module.laneStatus) lane = LaneStatus{{}, {}, {}, {}, {}, lane.dataPathState};
  module.status.reset();
}

}  // namespace

Decoded decodeModule(std::span<const std::uint8_t> image, const ReadFacts& read) {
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
  const std::vector<std::uint8_t> missing = missingPagesOf(*layout, image.size(), read);
  ImageView view(image, *layout, missing);
  Module module;
  switch (kind->standard) {
    case Standard::sff8472: module = decodeSff8472(view, *kind); break;
    case Standard::sff8636: module = decodeSff8636(view, *kind); break;
    case Standard::cmis: module = decodeCmis(view, *kind); break;
  }
  module.connectorName = connectorNameOf(static_cast<std::uint8_t>(module.connector));
  module.layout = layout->name;
  module.missingPages = missing;
  module.powered = read.powered;
  if (read.powered == false) withoutMeasurements(module);
  return module;
}

}  // namespace bravik::module
