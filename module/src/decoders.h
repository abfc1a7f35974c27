// One decoder per standard, each given the image's pages as its layout places them (a decoder
// marks a flat memory's view flat).
#pragma once

#include "bravik_module/module_model.h"
#include "image_layout.h"
#include "module_kind.h"

namespace bravik::module {

Module decodeSff8472(const ImageView& image, const ModuleKind& kind);
Module decodeSff8636(ImageView& image, const ModuleKind& kind);
Module decodeCmis(ImageView& image, const ModuleKind& kind);

}  // namespace bravik::module
