#include "sweep/results_files.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <system_error>

#include "sweep/report_html.h"

namespace bravik::cli {
namespace {

std::string number(double value) {
  if (!std::isfinite(value)) return "";
  std::array<char, 32> text{};
  std::snprintf(text.data(), text.size(), "%.6g", value);
  return text.data();
}

std::string flag(const std::optional<bool>& value) { return value ? (*value ? "1" : "0") : ""; }

// RFC 4180: a field with a comma, quote or line break is quoted, its quotes doubled.
std::string csvField(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (const char character : text) quoted += character == '"' ? std::string("\"\"") : std::string(1, character);
  return quoted + "\"";
}

std::string xmlText(const std::string& text) {
  std::string escaped;
  for (const char character : text) {
    switch (character) {
      case '&': escaped += "&amp;"; break;
      case '<': escaped += "&lt;"; break;
      case '>': escaped += "&gt;"; break;
      case '"': escaped += "&quot;"; break;
      case '\'': escaped += "&apos;"; break;
      default:
        // Control characters other than tab and line breaks are not allowed in XML 1.0.
        if (static_cast<unsigned char>(character) < 0x20 && character != '\t' && character != '\n' &&
            character != '\r') {
          escaped += ' ';
        } else {
          escaped += character;
        }
    }
  }
  return escaped;
}

std::string joined(const std::vector<std::string>& reasons, const char* separator) {
  std::string text;
  for (const std::string& reason : reasons) text += (text.empty() ? "" : separator) + reason;
  return text;
}

void appendCsvRows(std::string& csv, const PointResult& point) {
  const std::string lead = std::to_string(point.index) + "," +
                           number(point.settings.supplyMillivolts / kMillivoltsPerVolt) + "," +
                           std::to_string(point.settings.noiseAmplitudeMillivolts) + "," +
                           std::to_string(point.settings.noiseFrequencyHz) + ",";
  const std::string common = number(point.boardVccV.mean) + "," + number(point.moduleSupplyV.min) + "," +
                             number(point.moduleSupplyV.mean) + "," + number(point.moduleSupplyV.max) + ",";
  const std::string tail =
      std::string(point.passed ? "pass" : "fail") + "," + csvField(joined(point.reasons, "; ")) + "\n";
  const auto spread = [](const Spread& values) {
    return number(values.min) + "," + number(values.mean) + "," + number(values.max) + ",";
  };
  if (point.lanes.empty()) {
    csv += lead + "," + common + ",,,,,,,,,,,," + tail;
    return;
  }
  for (std::size_t lane = 0; lane < point.lanes.size(); ++lane) {
    const LaneResult& values = point.lanes[lane];
    csv += lead + std::to_string(lane + 1) + "," + common + spread(values.txBiasMa) + spread(values.txPowerMw) +
           spread(values.rxPowerMw) + flag(values.rxLos) + "," + flag(values.txFault) + "," + flag(values.lossOfLock) +
           "," + tail;
  }
}

void writeFile(const std::filesystem::path& file, const std::string& text) {
  std::filesystem::path temporary = file;
  temporary += ".new";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out) throw std::runtime_error("cannot write " + temporary.string());
  }
  std::error_code error;
  std::filesystem::rename(temporary, file, error);
  if (error) throw std::runtime_error("cannot write " + file.string() + ": " + error.message());
}

}  // namespace

std::string resultsCsv(const BoardResults& results) {
  std::string csv =
      "point,supply_v,noise_amplitude_mv,noise_frequency_hz,lane,board_vcc_v_mean,module_supply_v_min,"
      "module_supply_v_mean,module_supply_v_max,tx_bias_ma_min,tx_bias_ma_mean,tx_bias_ma_max,tx_power_mw_min,"
      "tx_power_mw_mean,tx_power_mw_max,rx_power_mw_min,rx_power_mw_mean,rx_power_mw_max,rx_los,tx_fault,"
      "loss_of_lock,verdict,reasons\n";
  if (results.baseline) appendCsvRows(csv, *results.baseline);
  for (const PointResult& point : results.points) appendCsvRows(csv, point);
  return csv;
}

std::string resultsJunit(const BoardResults& results) {
  const std::vector<StressSettings> planned = sweepPoints(results.plan);
  std::size_t failures = 0;
  double seconds = 0;
  std::string cases;
  const std::string className = "sweep." + xmlText(results.board);
  const auto testCase = [&](const PointResult& point) {
    seconds += point.seconds;
    cases += "    <testcase classname=\"" + className + "\" name=\"" + xmlText(pointName(point.index, point.settings)) +
             "\" time=\"" + number(point.seconds) + "\"";
    if (point.passed) {
      cases += "/>\n";
      return;
    }
    ++failures;
    cases += ">\n      <failure message=\"" + xmlText(joined(point.reasons, "; ")) + "\">" +
             xmlText(joined(point.reasons, "\n")) + "</failure>\n    </testcase>\n";
  };
  if (results.baseline) testCase(*results.baseline);
  for (const PointResult& point : results.points) testCase(point);
  std::size_t skipped = 0;
  for (std::size_t index = results.points.size(); index < planned.size(); ++index) {
    ++skipped;
    cases += "    <testcase classname=\"" + className + "\" name=\"" + xmlText(pointName(index + 1, planned[index])) +
             "\">\n      <skipped message=\"not run: " + xmlText(results.stopped) + "\"/>\n    </testcase>\n";
  }
  const std::size_t errors = results.stopped.empty() ? 0 : 1;
  if (errors > 0) {
    cases += "    <testcase classname=\"" + className + "\" name=\"run\">\n      <error message=\"" +
             xmlText(results.stopped) + "\"/>\n    </testcase>\n";
  }
  const std::size_t tests = (results.baseline ? 1 : 0) + results.points.size() + skipped + errors;
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites>\n  <testsuite name=\"" + className + "\" tests=\"" +
         std::to_string(tests) + "\" failures=\"" + std::to_string(failures) + "\" errors=\"" + std::to_string(errors) +
         "\" skipped=\"" + std::to_string(skipped) + "\" time=\"" + number(seconds) + "\" timestamp=\"" +
         xmlText(results.startedAt) + "\">\n" + cases + "  </testsuite>\n</testsuites>\n";
}

void writeResultsJson(const std::filesystem::path& folder, const BoardResults& results) {
  writeFile(folder / kResultsJsonName, resultsJson(results).dump(2) + "\n");
}

void writeResultsFolder(const std::filesystem::path& folder, const BoardResults& results) {
  writeFile(folder / "results.csv", resultsCsv(results));
  writeFile(folder / "junit.xml", resultsJunit(results));
  writeFile(folder / "report.html", reportHtml(results));
  writeResultsJson(folder, results);
}

}  // namespace bravik::cli
