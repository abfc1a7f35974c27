#include "sweep/report_html.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <map>

#include "parsing/stress_text.h"
#include "sweep/svg_chart.h"

namespace bravik::cli {
namespace {

using svg::escape;

constexpr double kMissing = std::numeric_limits<double>::quiet_NaN();
constexpr std::array<const char*, 8> kLaneColours = {"#1f77b4", "#ff7f0e", "#2ca02c", "#9467bd",
                                                     "#8c564b", "#e377c2", "#17becf", "#7f7f7f"};
constexpr const char* kLimitColour = "#d0342c";
constexpr const char* kBaselineColour = "#333";

constexpr const char* kStyle = R"(
body { font-family: sans-serif; margin: 24px; color: #222; }
h1 { font-size: 22px; margin-bottom: 4px; }
h2 { font-size: 17px; margin-top: 28px; border-bottom: 1px solid #ccc; }
#verdict { display: inline-block; font-size: 28px; font-weight: bold; padding: 6px 18px; color: #fff; border-radius: 4px; }
#verdict.pass { background: #3a9d4a; }
#verdict.fail { background: #d0342c; }
table { border-collapse: collapse; font-size: 13px; }
td, th { border: 1px solid #ccc; padding: 3px 8px; text-align: left; vertical-align: top; }
tr.fail td.verdict { color: #d0342c; font-weight: bold; }
tr.pass td.verdict { color: #3a9d4a; }
.charts svg { margin: 6px 12px 6px 0; }
)";

std::string fixed(double value, int decimals) {
  if (!std::isfinite(value)) return "–";
  std::array<char, 64> text{};
  std::snprintf(text.data(), text.size(), "%.*f", decimals, value);
  return text.data();
}

std::string frequencyText(std::uint32_t hertz) {
  if (hertz >= 1'000'000 && hertz % 100'000 == 0) return fixed(hertz / 1e6, hertz % 1'000'000 == 0 ? 0 : 1) + "M";
  if (hertz >= 1'000 && hertz % 100 == 0) return fixed(hertz / 1e3, hertz % 1'000 == 0 ? 0 : 1) + "k";
  return std::to_string(hertz);
}

std::string row(std::initializer_list<std::string> cells) {
  std::string html = "<tr>";
  for (const std::string& cell : cells) html += "<td>" + cell + "</td>";
  return html + "</tr>\n";
}

std::string identitySection(const BoardResults& results) {
  const ModuleIdentity& module = results.module;
  std::string html = "<h1>Sweep of the module on board " + escape(results.board) + "</h1>\n";
  html += "<p><span id=\"verdict\" class=\"" + results.verdict() + "\">" + (results.passed() ? "PASS" : "FAIL") +
          "</span></p>\n<table class=\"identity\">\n";
  html += row({"Module", escape(module.description + " (" + module.type + ")")});
  html += row({"Vendor", escape(module.vendor)});
  html += row({"Part number", escape(module.partNumber)});
  html += row({"Serial number", escape(module.serialNumber)});
  html += row({"Lanes", std::to_string(module.lanes)});
  html += row({"Board, bank", escape(results.board) + ", bank " + std::to_string(results.plan.bank)});
  html += row({"Started, finished (UTC)", escape(results.startedAt) + " – " + escape(results.finishedAt)});
  std::size_t failed = 0;
  for (const PointResult& point : results.points) failed += point.passed ? 0 : 1;
  html += row({"Points", std::to_string(results.points.size()) + " of " + std::to_string(results.plannedPoints) +
                             " run, " + std::to_string(failed) + " failed"});
  if (!results.stopped.empty()) html += row({"Stopped", escape(results.stopped)});
  return html + "</table>\n";
}

std::string limitsSection(const SweepPlan& plan) {
  const SweepLimits& limits = plan.limits;
  std::string html = "<h2>Limits</h2>\n<table class=\"limits\">\n";
  html += row({"No module alarm", limits.alarms ? "yes" : "not checked"});
  html += row({"No module warning", limits.warnings ? "yes" : "not checked"});
  html += row({"No RX LOS, TX fault, CDR loss of lock", limits.linkFlags ? "yes" : "not checked"});
  html += row({"Module supply reading from the set point", "± " + fixed(limits.moduleSupplyToleranceV, 3) + " V"});
  html += row({"Board VCC reading from the set point", "± " + fixed(limits.boardVccToleranceV, 3) + " V"});
  html += row({"TX and RX power from the baseline", "± " + fixed(limits.powerToleranceDb, 2) + " dB"});
  html += row({"TX bias from the baseline", "± " + fixed(limits.biasTolerancePercent, 1) + " %"});
  html += row({"Module answers at 0xA0", "at every point"});
  html += row({"Dwell, samples", fixed(plan.dwellSeconds, 3) + " s, " + std::to_string(plan.samples) + " a point"});
  return html + "</table>\n";
}

std::string tipOf(const PointResult& point) {
  std::string tip = pointName(point.index, point.settings) + (point.passed ? ": pass" : ": fail");
  for (const std::string& reason : point.reasons) tip += "\n" + reason;
  return tip;
}

std::string mapSection(const BoardResults& results) {
  std::vector<std::uint32_t> amplitudes;
  for (const std::uint32_t amplitude : results.plan.amplitudesMillivolts) {
    if (amplitude > 0) amplitudes.push_back(amplitude);
  }
  std::ranges::sort(amplitudes, std::greater<>());
  amplitudes.erase(std::unique(amplitudes.begin(), amplitudes.end()), amplitudes.end());
  const std::vector<std::uint32_t>& frequencies = results.plan.frequenciesHz;
  if (amplitudes.empty() || frequencies.empty()) return {};
  std::string html = "<h2>Noise tolerance: pass/fail over frequency and amplitude</h2>\n<div class=\"maps\">\n";
  for (const std::uint32_t supply : results.plan.supplyMillivolts) {
    svg::Map map;
    map.title = "Supply " + voltsText(supply) + " V";
    for (const std::uint32_t frequency : frequencies) map.columns.push_back(frequencyText(frequency));
    for (const std::uint32_t amplitude : amplitudes) {
      map.rows.push_back(std::to_string(amplitude) + " mV");
      std::vector<svg::Cell> cells;
      std::vector<std::string> tips;
      for (const std::uint32_t frequency : frequencies) {
        const auto found = std::ranges::find_if(results.points, [&](const PointResult& point) {
          return point.settings.supplyMillivolts == supply && point.settings.noiseAmplitudeMillivolts == amplitude &&
                 point.settings.noiseFrequencyHz == frequency;
        });
        if (found == results.points.end()) {
          cells.push_back(svg::Cell::notRun);
          tips.emplace_back("not run");
        } else {
          cells.push_back(found->passed ? svg::Cell::pass : svg::Cell::fail);
          tips.push_back(tipOf(*found));
        }
      }
      map.cells.push_back(std::move(cells));
      map.tips.push_back(std::move(tips));
    }
    html += svg::passFailMap(map);
  }
  return html + "</div>\n";
}

// The points without noise, one a supply, and the baseline: the readings against supply.
std::vector<const PointResult*> quietPoints(const BoardResults& results) {
  std::map<std::uint16_t, const PointResult*> bySupply;
  if (results.baseline) bySupply[results.baseline->settings.supplyMillivolts] = &*results.baseline;
  for (const PointResult& point : results.points) {
    if (point.settings.noiseAmplitudeMillivolts == 0) bySupply[point.settings.supplyMillivolts] = &point;
  }
  std::vector<const PointResult*> points;
  for (const auto& [supply, point] : bySupply) points.push_back(point);
  return points;
}

double supplyOf(const PointResult& point) { return point.settings.supplyMillivolts / kMillivoltsPerVolt; }

std::string chartsSection(const BoardResults& results) {
  if (!results.baseline) return {};
  const std::vector<const PointResult*> points = quietPoints(results);
  const PointResult& baseline = *results.baseline;
  const SweepLimits& limits = results.plan.limits;
  const auto limitLines = [](double tolerance, const char* unit) {
    return std::vector<svg::ReferenceLine>{{"baseline", kBaselineColour, 0.0, false},
                                           {"+" + fixed(tolerance, 2) + " " + unit, kLimitColour, tolerance, true},
                                           {"-" + fixed(tolerance, 2) + " " + unit, kLimitColour, -tolerance, true}};
  };
  std::string html = "<h2>Readings against supply, without noise</h2>\n<div class=\"charts\">\n";
  svg::Chart supply{"Supply readings from the set point", "set supply (V)", "reading − set point (V)", {}, {}};
  svg::Series module{"module supply", kLaneColours[0], {}};
  svg::Series board{"board VCC", kLaneColours[1], {}};
  for (const PointResult* point : points) {
    module.points.emplace_back(supplyOf(*point), point->moduleSupplyV.mean - supplyOf(*point));
    board.points.emplace_back(supplyOf(*point), point->boardVccV.mean - supplyOf(*point));
  }
  supply.series = {module, board};
  supply.lines = {
      {"+" + fixed(limits.moduleSupplyToleranceV, 3) + " V", kLimitColour, limits.moduleSupplyToleranceV, true},
      {"-" + fixed(limits.moduleSupplyToleranceV, 3) + " V", kLimitColour, -limits.moduleSupplyToleranceV, true}};
  html += svg::lineChart(supply);
  struct Quantity {
    const char* title;
    const char* unit;
    Spread LaneResult::*spread;
    bool decibels;
  };
  const std::array<Quantity, 3> quantities = {{{"TX power per lane", "dB", &LaneResult::txPowerMw, true},
                                               {"RX power per lane", "dB", &LaneResult::rxPowerMw, true},
                                               {"TX bias per lane", "%", &LaneResult::txBiasMa, false}}};
  for (const Quantity& quantity : quantities) {
    svg::Chart chart{
        quantity.title,
        "set supply (V)",
        std::string("change from the baseline (") + quantity.unit + ")",
        {},
        limitLines(quantity.decibels ? limits.powerToleranceDb : limits.biasTolerancePercent, quantity.unit)};
    for (std::size_t lane = 0; lane < baseline.lanes.size(); ++lane) {
      svg::Series series{"lane " + std::to_string(lane + 1), kLaneColours[lane % kLaneColours.size()], {}};
      const double base = (baseline.lanes[lane].*quantity.spread).mean;
      for (const PointResult* point : points) {
        const double value = lane < point->lanes.size() ? (point->lanes[lane].*quantity.spread).mean : kMissing;
        const double change = !(base > 0) || !(value > 0) ? kMissing
                              : quantity.decibels         ? 10.0 * std::log10(value / base)
                                                          : (value - base) / base * 100.0;
        series.points.emplace_back(supplyOf(*point), change);
      }
      chart.series.push_back(std::move(series));
    }
    html += svg::lineChart(chart);
  }
  return html + "</div>\n";
}

std::string baselineSection(const BoardResults& results) {
  if (!results.baseline) return "<h2>Baseline</h2>\n<p>Not taken.</p>\n";
  const PointResult& baseline = *results.baseline;
  std::string html = "<h2>Baseline at " + voltsText(baseline.settings.supplyMillivolts) +
                     " V, noise off</h2>\n<table class=\"baseline\">\n";
  html += "<tr><th>Lane</th><th>TX bias (mA)</th><th>TX power (mW)</th><th>RX power (mW)</th></tr>\n";
  for (std::size_t lane = 0; lane < baseline.lanes.size(); ++lane) {
    const LaneResult& values = baseline.lanes[lane];
    html += row({std::to_string(lane + 1), fixed(values.txBiasMa.mean, 3), fixed(values.txPowerMw.mean, 4),
                 fixed(values.rxPowerMw.mean, 4)});
  }
  html += "</table>\n<p>Module supply " + fixed(baseline.moduleSupplyV.mean, 4) + " V, temperature " +
          fixed(baseline.moduleTemperatureC.mean, 2) + " °C, board VCC " + fixed(baseline.boardVccV.mean, 4) + " V" +
          (baseline.passed ? "" : "; the baseline itself failed") + ".</p>\n";
  return html;
}

std::string pointsSection(const BoardResults& results) {
  std::string html =
      "<h2>Points</h2>\n<table class=\"points\">\n<tr><th>Point</th><th>Supply (V)</th><th>Noise "
      "(mV)</th><th>Frequency (Hz)</th><th>Verdict</th><th>Reasons</th></tr>\n";
  const auto pointRow = [&html](const PointResult& point) {
    std::string reasons;
    for (const std::string& reason : point.reasons) reasons += (reasons.empty() ? "" : "<br>") + escape(reason);
    const std::string verdict = point.passed ? "pass" : "fail";
    html += "<tr class=\"" + verdict + "\"><td>" +
            (point.index == 0 ? std::string("baseline") : std::to_string(point.index)) + "</td><td>" +
            voltsText(point.settings.supplyMillivolts) + "</td><td>" +
            std::to_string(point.settings.noiseAmplitudeMillivolts) + "</td><td>" +
            std::to_string(point.settings.noiseFrequencyHz) + "</td><td class=\"verdict\">" + verdict + "</td><td>" +
            reasons + "</td></tr>\n";
  };
  if (results.baseline) pointRow(*results.baseline);
  for (const PointResult& point : results.points) pointRow(point);
  return html + "</table>\n";
}

}  // namespace

std::string reportHtml(const BoardResults& results) {
  return "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>Sweep " +
         escape(results.board) + ": " + results.verdict() + "</title>\n<style>" + kStyle +
         "</style>\n</head>\n<body>\n" + identitySection(results) + mapSection(results) + chartsSection(results) +
         baselineSection(results) + limitsSection(results.plan) + pointsSection(results) + "</body>\n</html>\n";
}

}  // namespace bravik::cli
