#include "sweep/svg_chart.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <limits>

namespace bravik::cli::svg {
namespace {

constexpr double kWidth = 640;
constexpr double kHeight = 300;
constexpr double kLeft = 70;
constexpr double kRight = 170;  // room for the legend
constexpr double kTop = 30;
constexpr double kBottom = 45;
constexpr int kTicks = 5;
constexpr double kCell = 34;
constexpr double kMapLeft = 80;
constexpr double kMapTop = 30;

std::string num(double value) {
  std::array<char, 32> text{};
  std::snprintf(text.data(), text.size(), "%.4g", value);
  return text.data();
}

std::string px(double value) {
  std::array<char, 32> text{};
  std::snprintf(text.data(), text.size(), "%.1f", value);
  return text.data();
}

struct Range {
  double low = std::numeric_limits<double>::infinity();
  double high = -std::numeric_limits<double>::infinity();

  void take(double value) {
    if (!std::isfinite(value)) return;
    low = std::min(low, value);
    high = std::max(high, value);
  }
  // A range with some room around it, never empty.
  void widen() {
    if (!std::isfinite(low)) {
      low = 0;
      high = 1;
    }
    const double span = high - low;
    const double margin = span > 0 ? span * 0.08 : std::max(std::abs(low) * 0.05, 0.05);
    low -= margin;
    high += margin;
  }
  [[nodiscard]] double place(double value, double from, double to) const {
    return from + (value - low) / (high - low) * (to - from);
  }
};

}  // namespace

std::string escape(const std::string& text) {
  std::string escaped;
  for (const char character : text) {
    switch (character) {
      case '&': escaped += "&amp;"; break;
      case '<': escaped += "&lt;"; break;
      case '>': escaped += "&gt;"; break;
      case '"': escaped += "&quot;"; break;
      default: escaped += character;
    }
  }
  return escaped;
}

std::string lineChart(const Chart& chart) {
  Range x;
  Range y;
  for (const Series& series : chart.series) {
    for (const auto& [px_, py] : series.points) {
      if (!std::isfinite(py)) continue;
      x.take(px_);
      y.take(py);
    }
  }
  for (const ReferenceLine& line : chart.lines) y.take(line.y);
  x.widen();
  y.widen();
  const double plotRight = kWidth - kRight;
  const double plotBottom = kHeight - kBottom;
  const auto sx = [&](double value) { return x.place(value, kLeft, plotRight); };
  const auto sy = [&](double value) { return y.place(value, plotBottom, kTop); };
  std::string out = "<svg xmlns=\"http://www.w3.org/2000/svg\" class=\"chart\" width=\"" + px(kWidth) + "\" height=\"" +
                    px(kHeight) + "\" viewBox=\"0 0 " + px(kWidth) + " " + px(kHeight) +
                    "\" role=\"img\" aria-label=\"" + escape(chart.title) + "\">\n";
  out += "<rect x=\"0\" y=\"0\" width=\"" + px(kWidth) + "\" height=\"" + px(kHeight) + "\" fill=\"#fff\"/>\n";
  out += "<text x=\"" + px(kLeft) + "\" y=\"18\" font-size=\"14\" font-weight=\"bold\">" + escape(chart.title) +
         "</text>\n";
  out += "<rect x=\"" + px(kLeft) + "\" y=\"" + px(kTop) + "\" width=\"" + px(plotRight - kLeft) + "\" height=\"" +
         px(plotBottom - kTop) + "\" fill=\"none\" stroke=\"#888\"/>\n";
  for (int tick = 0; tick <= kTicks; ++tick) {
    const double xValue = x.low + (x.high - x.low) * tick / kTicks;
    const double yValue = y.low + (y.high - y.low) * tick / kTicks;
    out += "<text x=\"" + px(sx(xValue)) + "\" y=\"" + px(plotBottom + 15) +
           "\" font-size=\"11\" text-anchor=\"middle\">" + num(xValue) + "</text>\n";
    out += "<text x=\"" + px(kLeft - 5) + "\" y=\"" + px(sy(yValue) + 4) + "\" font-size=\"11\" text-anchor=\"end\">" +
           num(yValue) + "</text>\n";
    out += "<line x1=\"" + px(kLeft) + "\" x2=\"" + px(plotRight) + "\" y1=\"" + px(sy(yValue)) + "\" y2=\"" +
           px(sy(yValue)) + "\" stroke=\"#eee\"/>\n";
  }
  out += "<text x=\"" + px((kLeft + plotRight) / 2) + "\" y=\"" + px(kHeight - 8) +
         "\" font-size=\"12\" text-anchor=\"middle\">" + escape(chart.xLabel) + "</text>\n";
  out += "<text transform=\"translate(16 " + px((kTop + plotBottom) / 2) +
         ") rotate(-90)\" font-size=\"12\" text-anchor=\"middle\">" + escape(chart.yLabel) + "</text>\n";
  double legendY = kTop + 10;
  const auto legend = [&](const std::string& name, const std::string& colour, bool dashed) {
    out += "<line x1=\"" + px(plotRight + 10) + "\" x2=\"" + px(plotRight + 30) + "\" y1=\"" + px(legendY) +
           "\" y2=\"" + px(legendY) + "\" stroke=\"" + colour + "\" stroke-width=\"2\"" +
           (dashed ? " stroke-dasharray=\"5 3\"" : "") + "/>\n";
    out += "<text x=\"" + px(plotRight + 35) + "\" y=\"" + px(legendY + 4) + "\" font-size=\"11\">" + escape(name) +
           "</text>\n";
    legendY += 16;
  };
  for (const ReferenceLine& line : chart.lines) {
    out += "<line class=\"limit\" x1=\"" + px(kLeft) + "\" x2=\"" + px(plotRight) + "\" y1=\"" + px(sy(line.y)) +
           "\" y2=\"" + px(sy(line.y)) + "\" stroke=\"" + line.colour + "\" stroke-width=\"1.5\"" +
           (line.dashed ? " stroke-dasharray=\"5 3\"" : "") + "/>\n";
    legend(line.name, line.colour, line.dashed);
  }
  for (const Series& series : chart.series) {
    std::string path;
    for (const auto& [xValue, yValue] : series.points) {
      if (!std::isfinite(yValue)) continue;
      path += (path.empty() ? "M" : " L") + px(sx(xValue)) + " " + px(sy(yValue));
      out += "<circle cx=\"" + px(sx(xValue)) + "\" cy=\"" + px(sy(yValue)) + "\" r=\"3\" fill=\"" + series.colour +
             "\"><title>" + escape(series.name) + ": " + num(yValue) + " at " + num(xValue) + "</title></circle>\n";
    }
    if (!path.empty()) {
      out += "<path d=\"" + path + "\" fill=\"none\" stroke=\"" + series.colour + "\" stroke-width=\"2\"/>\n";
    }
    legend(series.name, series.colour, false);
  }
  return out + "</svg>\n";
}

std::string passFailMap(const Map& map) {
  constexpr double kNarrowest = 330;  // the axis note fits
  const double width = std::max(kNarrowest, kMapLeft + kCell * static_cast<double>(map.columns.size()) + 20);
  const double height = kMapTop + kCell * static_cast<double>(map.rows.size()) + 60;
  std::string out = "<svg xmlns=\"http://www.w3.org/2000/svg\" class=\"map\" width=\"" + px(width) + "\" height=\"" +
                    px(height) + "\" viewBox=\"0 0 " + px(width) + " " + px(height) + "\" role=\"img\" aria-label=\"" +
                    escape(map.title) + "\">\n";
  out += "<rect x=\"0\" y=\"0\" width=\"" + px(width) + "\" height=\"" + px(height) + "\" fill=\"#fff\"/>\n";
  out += "<text x=\"4\" y=\"18\" font-size=\"14\" font-weight=\"bold\">" + escape(map.title) + "</text>\n";
  for (std::size_t row = 0; row < map.rows.size(); ++row) {
    const double y = kMapTop + kCell * static_cast<double>(row);
    out += "<text x=\"" + px(kMapLeft - 6) + "\" y=\"" + px(y + kCell / 2 + 4) +
           "\" font-size=\"11\" text-anchor=\"end\">" + escape(map.rows[row]) + "</text>\n";
    for (std::size_t column = 0; column < map.columns.size(); ++column) {
      const double x = kMapLeft + kCell * static_cast<double>(column);
      const Cell cell = map.cells[row][column];
      const char* fill = cell == Cell::pass ? "#3a9d4a" : cell == Cell::fail ? "#d0342c" : "#ddd";
      const char* kind = cell == Cell::pass ? "pass" : cell == Cell::fail ? "fail" : "not-run";
      out += "<g class=\"cell " + std::string(kind) + "\"><rect x=\"" + px(x + 1) + "\" y=\"" + px(y + 1) +
             "\" width=\"" + px(kCell - 2) + "\" height=\"" + px(kCell - 2) + "\" fill=\"" + fill + "\"/>";
      if (cell == Cell::fail) {
        // Marked by shape too, for readers and printers without colour.
        out += "<path d=\"M" + px(x + 9) + " " + px(y + 9) + " L" + px(x + kCell - 9) + " " + px(y + kCell - 9) + " M" +
               px(x + kCell - 9) + " " + px(y + 9) + " L" + px(x + 9) + " " + px(y + kCell - 9) +
               "\" stroke=\"#fff\" stroke-width=\"3\"/>";
      }
      out += "<title>" + escape(map.tips[row][column]) + "</title></g>\n";
    }
  }
  const double labelsY = kMapTop + kCell * static_cast<double>(map.rows.size()) + 14;
  for (std::size_t column = 0; column < map.columns.size(); ++column) {
    const double x = kMapLeft + kCell * static_cast<double>(column) + kCell / 2;
    out += "<text x=\"" + px(x) + "\" y=\"" + px(labelsY) + "\" font-size=\"10\" text-anchor=\"middle\">" +
           escape(map.columns[column]) + "</text>\n";
  }
  out += "<text x=\"4\" y=\"" + px(labelsY + 24) +
         "\" font-size=\"12\">frequency (Hz) across, amplitude (mV peak) up</text>\n";
  return out + "</svg>\n";
}

}  // namespace bravik::cli::svg
