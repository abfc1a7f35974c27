// What `bravik module` shows of the module decoder's JSON: the identification, then the
// diagnostics as one table, a row per quantity (temperature and supply in the Module column, the
// lane quantities one column per lane), the thresholds beside each, and a value whose alarm or
// warning flag is set marked after it.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace bravik::cli {

// The decoder's "error" text, or empty when the object decodes a module.
[[nodiscard]] std::string moduleDecodeError(const nlohmann::json& decoded);

// The report, lines ending in newlines; `decoded` is the decoder's JSON of a module (no "error").
[[nodiscard]] std::string moduleReport(const nlohmann::json& decoded);

}  // namespace bravik::cli
