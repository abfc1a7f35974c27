// The decoder in C++: an image in one of the documented layouts in, the typed model out, and the
// model written as the JSON text that BravikModule_Decode returns. For code inside the project
// that links the decoder statically (BravikModule, the command-line tool, the exporter): no I/O,
// no state, any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bravik_module/module_model.h"

namespace bravik::module {

// What a read through the board found beside the image (BravikModule_ReadImage): the pages of
// the layout it could not confirm, and whether the board powers the module. An image from a
// file has neither: no missing pages but those its length cuts off, and `powered` unknown.
struct ReadFacts {
  std::vector<std::uint8_t> missingPages;  // SFF-8636 and CMIS upper page numbers (bank 0)
  std::optional<bool> powered;
};

// The image's layout is told by its identifier (byte 0) and its length alone: SFF-8472 256 or
// 512 bytes; SFF-8636 256 or 640; CMIS 256, 512, 640 or 768 (docs/modules.md). A paged
// standard's image cut short at a page boundary (what a partial read gives: 384 or 512 bytes of
// SFF-8636, 384 of CMIS) is its longest layout with the pages after the cut missing. Pages named
// missing have null fields and are listed in "missing_pages"; an unpowered module (powered
// false) shows no measurement: every diagnostics value, the flags and the lanes' signal flags
// null, the lanes kept. Any other length, an identifier it does not know, fewer than 256 bytes
// or none give a DecodeError.
[[nodiscard]] Decoded decodeModule(std::span<const std::uint8_t> image, const ReadFacts& read = {});

// The JSON text of a decode (one object, documented key order, plain ASCII).
[[nodiscard]] std::string moduleJson(const Decoded& decoded);

// "sff-8472", "sff-8636", "cmis": the value of "type".
[[nodiscard]] std::string_view standardName(Standard standard);

}  // namespace bravik::module
