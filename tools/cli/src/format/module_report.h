// What `bravik module` shows of a decoded module: the identification (form factor, connector
// and technology by name, power, firmware and state where the standard has them), then the
// diagnostics as one table, a row per quantity (temperature and supply in the Module column, the
// lane quantities one column per lane, optical power in mW and in dBm), the thresholds beside
// each, a value whose alarm or warning flag is set marked after it, and the lanes' signal flags
// and states.
#pragma once

#include <string>

#include "bravik_module/module_model.h"

namespace bravik::cli {

// The decoder's error text, or empty when it decoded a module.
[[nodiscard]] std::string moduleDecodeError(const module::Decoded& decoded);

// The report, lines ending in newlines.
[[nodiscard]] std::string moduleReport(const module::Module& module);

}  // namespace bravik::cli
