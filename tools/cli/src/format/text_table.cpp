#include "format/text_table.h"

#include <algorithm>
#include <cstddef>

namespace bravik::cli {
namespace {

constexpr std::string_view kColumnGap = "  ";

std::vector<std::size_t> columnWidths(const std::vector<TableRow>& rows) {
  std::vector<std::size_t> widths;
  for (const TableRow& row : rows) {
    if (row.size() > widths.size()) widths.resize(row.size(), 0);
    for (std::size_t column = 0; column < row.size(); ++column) {
      widths[column] = std::max(widths[column], row[column].size());
    }
  }
  return widths;
}

}  // namespace

std::string formatTable(const std::vector<TableRow>& rows, const std::vector<Align>& alignment) {
  const std::vector<std::size_t> widths = columnWidths(rows);
  std::string table;
  for (const TableRow& row : rows) {
    std::string line;
    for (std::size_t column = 0; column < row.size(); ++column) {
      if (column > 0) line += kColumnGap;
      const std::string padding(widths[column] - row[column].size(), ' ');
      const bool right = column < alignment.size() && alignment[column] == Align::right;
      line += right ? padding + row[column] : row[column] + padding;
    }
    line.erase(line.find_last_not_of(' ') + 1);
    table += line;
    table += '\n';
  }
  return table;
}

}  // namespace bravik::cli
