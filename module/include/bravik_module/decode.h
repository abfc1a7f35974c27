// The decoder in C++: an image in one of the documented layouts in, the typed model out, and the
// model written as the JSON text that BravikModule_Decode returns. For code inside the project
// that links the decoder statically (BravikModule, the command-line tool, the exporter): no I/O,
// no state, any thread.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bravik_module/module_model.h"

namespace bravik::module {

// Pages that the reader could not read (the image holds placeholder bytes for them): the
// decoder takes them as absent, leaves their fields null and lists them in "missing_pages".
struct MissingPages {
  std::vector<std::uint8_t> upperPages;  // SFF-8636 and CMIS page numbers (bank 0)
  bool diagnostics = false;              // SFF-8472 device 0xA2
};

// The image's layout is told by its identifier (byte 0) and its length alone: SFF-8472 256 or
// 512 bytes; SFF-8636 256 or 640; CMIS 256, 512, 640 or 768 (docs/modules.md). Any other
// length, an identifier it does not know, fewer than 256 bytes or none give a DecodeError.
[[nodiscard]] Decoded decodeModule(std::span<const std::uint8_t> image, const MissingPages& missing = {});

// The JSON text of a decode (one object, documented key order, plain ASCII).
[[nodiscard]] std::string moduleJson(const Decoded& decoded);

// "sff-8472", "sff-8636", "cmis": the value of "type".
[[nodiscard]] std::string_view standardName(Standard standard);

}  // namespace bravik::module
