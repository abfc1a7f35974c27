// The module decoder's JSON as the exporter's module readings, in base units.
#pragma once

#include <string>
#include <string_view>
#include <variant>

#include "polling/board_readings.h"

namespace bravik::exporter {

// The readings, or the reason there are none: the decoder's "error" text, or JSON that is not
// the decoder's.
using DecodedModule = std::variant<ModuleReadings, std::string>;

[[nodiscard]] DecodedModule readingsFromDecoderJson(std::string_view text);

}  // namespace bravik::exporter
