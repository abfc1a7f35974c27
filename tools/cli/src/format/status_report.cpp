#include "format/status_report.h"

#include <cstddef>
#include <vector>

#include <nlohmann/json.hpp>

#include "format/hex_text.h"
#include "format/readings_format.h"
#include "format/text_table.h"

namespace bravik::cli {
namespace {

constexpr unsigned kRevisionDigits = 4;

}  // namespace

std::string revisionText(std::uint32_t revision) { return hexText(revision, kRevisionDigits); }

std::string statusTable(const StatusReport& report) {
  const std::string title =
      "Board " + report.board + " (slot " + std::to_string(report.slot) + "), bank " + std::to_string(report.bank);
  std::vector<TableRow> rows;
  rows.push_back({"API revision", revisionText(report.revision), ""});
  for (TableRow& row : readingRows(report.readings)) rows.push_back(std::move(row));
  rows.push_back({"Port setting", std::to_string(report.portSetting), ""});
  rows.push_back({"IP address", report.network.address, ""});
  rows.push_back({"Subnet mask", report.network.mask, ""});
  rows.push_back({"Gateway", report.network.gateway, ""});
  return title + "\n" + formatTable(rows, {Align::left, Align::right, Align::left});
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
  const Json status = {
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
  // Text from outside that is not UTF-8 is shown with replacement characters, never refused.
  return status.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace bravik::cli
