#include "format/status_report.h"

#include <cstddef>
#include <vector>

#include <nlohmann/json.hpp>

#include "format/hex_text.h"
#include "format/readings_format.h"
#include "format/text_table.h"
#include "parsing/stress_text.h"

namespace bravik::cli {
namespace {

constexpr unsigned kRevisionDigits = 4;

}  // namespace

std::string revisionText(std::uint32_t revision) { return hexText(revision, kRevisionDigits); }

std::string statusTable(const StatusReport& report, std::size_t shownRows) {
  const std::string title =
      "Board " + report.board + " (slot " + std::to_string(report.slot) + "), bank " + std::to_string(report.bank);
  std::vector<TableRow> rows;
  rows.push_back({"API revision", revisionText(report.revision), ""});
  for (TableRow& row : readingRows(report.readings)) rows.push_back(std::move(row));
  rows.push_back({"Port setting", std::to_string(report.portSetting), ""});
  rows.push_back({"IP address", report.network.address, ""});
  rows.push_back({"Subnet mask", report.network.mask, ""});
  rows.push_back({"Gateway", report.network.gateway, ""});
  if (shownRows < rows.size()) rows.resize(shownRows);
  std::string table = title + "\n" + formatTable(rows, {Align::left, Align::right, Align::left});
  if (!report.stressTracked || shownRows < kStatusRows) return table;
  // Not readings: what this tool wrote, which the board does not give back.
  if (!report.writtenStress) {
    return table + "Supply and noise: none written by bravik to this bank (the board cannot read them back)\n";
  }
  const StressSettings& stress = report.writtenStress->settings;
  const std::vector<TableRow> written = {
      {"Module supply", stress.supplyMillivolts == 0 ? "off" : voltsText(stress.supplyMillivolts), "V"},
      {"VCC noise amplitude", std::to_string(stress.noiseAmplitudeMillivolts), "mV"},
      {"VCC noise frequency", std::to_string(stress.noiseFrequencyHz), "Hz"},
  };
  return table + "Written by bravik at " + report.writtenStress->writtenAt + " (the board cannot read these back):\n" +
         formatTable(written, {Align::left, Align::right, Align::left});
}

std::string statusJson(const StatusReport& report) {
  // In the order a reader expects, as the members are written.
  using Json = nlohmann::ordered_json;
  Json voltages = Json::object();
  Json unscaled = Json::object();
  for (std::size_t index = 0; index < kChannels.size(); ++index) {
    const ChannelInfo& channel = kChannels[index];
    if (channel.quantity == Quantity::volts) {
      voltages[std::string(channel.key)] = report.readings[index];
    } else {
      // An unscaled reading is a register word: a whole number.
      unscaled[std::string(channel.key)] = static_cast<std::int64_t>(report.readings[index]);
    }
  }
  Json status = {
      {"board", report.board},
      {"slot", report.slot},
      {"bank", report.bank},
      {"revision", revisionText(report.revision)},
      {"voltages", voltages},
      {"unscaled", unscaled},
      {"port", report.portSetting},
      {"network",
       {{"address", report.network.address}, {"mask", report.network.mask}, {"gateway", report.network.gateway}}},
  };
  if (report.stressTracked) {
    Json written = nullptr;
    if (report.writtenStress) {
      const StressSettings& stress = report.writtenStress->settings;
      written = {{"read_back", false},
                 {"supply_v", stress.supplyMillivolts / kMillivoltsPerVolt},
                 {"noise_amplitude_mv", stress.noiseAmplitudeMillivolts},
                 {"noise_frequency_hz", stress.noiseFrequencyHz},
                 {"written_at", report.writtenStress->writtenAt}};
    }
    status["written_settings"] = written;
  }
  // Text from outside that is not UTF-8 is shown with replacement characters, never refused.
  return status.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace bravik::cli
