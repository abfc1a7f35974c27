// The module's live values as `bravik monitor --module` samples them: temperature, supply and,
// per lane, laser bias, transmit and receive power, taken from the decoded module; their CSV
// columns, named with their units (module_temperature_c, module_supply_v, lane1_tx_bias_ma, ...),
// and their rows and columns on the display.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "bravik_module/module_model.h"
#include "format/text_table.h"

namespace bravik::cli {

// Per lane: bias (mA), transmit power (mW), receive power (mW).
using LaneValues = std::array<double, 3>;

// NaN where the module has no such value (the decoder's null).
struct ModuleSample {
  double temperatureC = 0;
  double supplyV = 0;
  std::vector<LaneValues> lanes;
};

[[nodiscard]] ModuleSample moduleSampleOf(const module::Decoded& decoded);

// ",module_temperature_c,module_supply_v,lane1_tx_bias_ma,lane1_tx_power_mw,lane1_rx_power_mw,..."
[[nodiscard]] std::string moduleCsvHeader(std::size_t laneCount);
// ",41.5,3.3,6.1,0.5,0.4,...": the values exactly as decoded, an empty field where one is missing.
[[nodiscard]] std::string moduleCsvFields(const ModuleSample& sample);

// Label, value and unit of each value, for the monitor's table.
[[nodiscard]] std::vector<TableRow> moduleRows(const ModuleSample& sample);

// Columns of fixed width that follow the readings on a sample line, and their headings.
[[nodiscard]] std::string moduleSampleHeader(std::size_t laneCount);
[[nodiscard]] std::string moduleSampleColumns(const ModuleSample& sample);

}  // namespace bravik::cli
