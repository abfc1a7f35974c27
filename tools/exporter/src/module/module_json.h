// The decoded module as the exporter's module readings, in base units: read from the decoder's
// model in the same process, never through its JSON text.
#pragma once

#include <string>
#include <variant>

#include "bravik_module/module_model.h"
#include "polling/board_readings.h"

namespace bravik::exporter {

// The readings, or the reason there are none: the decoder's error text.
using DecodedModule = std::variant<ModuleReadings, std::string>;

[[nodiscard]] DecodedModule readingsFromModule(const module::Decoded& decoded);

}  // namespace bravik::exporter
