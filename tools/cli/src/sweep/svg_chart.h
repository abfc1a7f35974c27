// Inline SVG for the sweep report: a chart of readings against a numeric axis, with reference
// lines (a baseline, limits), and a map of cells that pass or fail over two axes.
#pragma once

#include <string>
#include <vector>

namespace bravik::cli::svg {

struct Series {
  std::string name;
  std::string colour;  // CSS colour
  std::vector<std::pair<double, double>> points;
};

struct ReferenceLine {
  std::string name;
  std::string colour;
  double y = 0;
  bool dashed = false;  // limits dashed, the baseline solid
};

struct Chart {
  std::string title;
  std::string xLabel;
  std::string yLabel;
  std::vector<Series> series;
  std::vector<ReferenceLine> lines;
};

// A chart of 640 x 300 pixels; NaN points are left out.
[[nodiscard]] std::string lineChart(const Chart& chart);

enum class Cell { pass, fail, notRun };

struct Map {
  std::string title;
  std::vector<std::string> columns;            // left to right (frequencies)
  std::vector<std::string> rows;               // top to bottom (amplitudes, highest first)
  std::vector<std::vector<Cell>> cells;        // [row][column]
  std::vector<std::vector<std::string>> tips;  // shown on hover: the point and its reasons
};

[[nodiscard]] std::string passFailMap(const Map& map);

// Text made safe inside an element or an attribute.
[[nodiscard]] std::string escape(const std::string& text);

}  // namespace bravik::cli::svg
