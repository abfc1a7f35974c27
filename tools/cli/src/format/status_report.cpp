#include "format/status_report.h"

#include <cstddef>
#include <vector>

#include "format/hex_text.h"
#include "format/json_object.h"
#include "format/readings_format.h"
#include "format/text_table.h"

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
  return title + "\n" + formatTable(rows, {Align::left, Align::right, Align::left});
}

std::string statusJson(const StatusReport& report) {
  JsonObject voltages;
  JsonObject unscaled;
  for (std::size_t index = 0; index < kChannels.size(); ++index) {
    const ChannelInfo& channel = kChannels[index];
    (channel.quantity == Quantity::volts ? voltages : unscaled).number(channel.key, report.readings[index]);
  }
  JsonObject network;
  network.text("address", report.network.address)
      .text("mask", report.network.mask)
      .text("gateway", report.network.gateway);
  JsonObject status;
  status.text("board", report.board)
      .integer("slot", report.slot)
      .integer("bank", report.bank)
      .text("revision", revisionText(report.revision))
      .object("voltages", voltages)
      .object("unscaled", unscaled)
      .integer("port", report.portSetting)
      .object("network", network);
  return status.str();
}

}  // namespace bravik::cli
