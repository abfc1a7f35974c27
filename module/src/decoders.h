// One decoder per standard, each given an image that holds at least the first 256 bytes and whose
// identifier names its standard.
#pragma once

#include <cstdint>
#include <span>

#include "module_json.h"

namespace bravik::module {

Json decodeSff8472(std::span<const std::uint8_t> image, const ModuleKind& kind);
Json decodeSff8636(std::span<const std::uint8_t> image, const ModuleKind& kind);
Json decodeCmis(std::span<const std::uint8_t> image, const ModuleKind& kind);

// Any image, also one too short or of an unknown kind: the JSON text BravikModule_Decode returns.
std::string decodeImage(std::span<const std::uint8_t> image);

}  // namespace bravik::module
