// Rows of cells laid out in aligned columns for reading on a terminal.
#pragma once

#include <string>
#include <vector>

namespace bravik::cli {

enum class Align { left, right };

using TableRow = std::vector<std::string>;

// Each column as wide as its widest cell, columns two spaces apart, trailing spaces dropped,
// every line ending in a newline. A column with no alignment given is left-aligned.
[[nodiscard]] std::string formatTable(const std::vector<TableRow>& rows, const std::vector<Align>& alignment);

}  // namespace bravik::cli
