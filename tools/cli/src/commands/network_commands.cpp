// bravik ip show | bravik ip set [--address A] [--mask M] [--gateway G]
#include <array>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "Bravik.h"
#include "board/board_readings.h"
#include "command_line/command_line.h"
#include "command_line/validators.h"
#include "format/text_table.h"

namespace bravik::cli {
namespace {

constexpr const char* kAddressLabel = "IP address";
constexpr const char* kMaskLabel = "Subnet mask";
constexpr const char* kGatewayLabel = "Gateway";

struct NetworkOptions {
  std::string address;
  std::string mask;
  std::string gateway;
};

using AddressSetter = std::uint8_t (*)(std::uint16_t, const char*);

struct Setting {
  const char* label;
  std::string NetworkOptions::*text;
  const char* operation;
  AddressSetter setter;
};

const std::array<Setting, 3> kSettings = {{
    {kAddressLabel, &NetworkOptions::address, "ChangeIPConfiguration", ChangeIPConfiguration},
    {kMaskLabel, &NetworkOptions::mask, "SetEthIPMask", SetEthIPMask},
    {kGatewayLabel, &NetworkOptions::gateway, "SetEthIPGateway", SetEthIPGateway},
}};

// Shows what was read before a failure too, which main then reports.
void show(ConnectedSlot& slot) {
  NetworkSettings settings;
  std::size_t read = 0;
  const auto showRead = [&settings, &read] {
    std::vector<TableRow> rows{
        {kAddressLabel, settings.address}, {kMaskLabel, settings.mask}, {kGatewayLabel, settings.gateway}};
    rows.resize(read);
    std::cout << formatTable(rows, {Align::left, Align::left});
  };
  try {
    readNetworkSettingsInto(slot, settings, read);
  } catch (const BoardError&) {
    showRead();
    throw;
  }
  showRead();
}

void set(ConnectedSlot& slot, const NetworkOptions& options) {
  for (const Setting& setting : kSettings) {
    const std::string& text = options.*setting.text;
    if (text.empty()) continue;
    slot.require(setting.setter(slot.number(), text.c_str()), setting.operation);
    std::cout << setting.label << " set to " << text << '\n';
  }
}

}  // namespace

void addNetworkCommands(CLI::App& app, Invocation& invocation) {
  CLI::App* group = app.add_subcommand("ip", "Show or change the network settings stored on the board");

  CLI::App* showCommand = group->add_subcommand("show", "Show the board's IP address, subnet mask and gateway");
  showCommand->callback([&invocation] { invocation.action = show; });

  auto options = std::make_shared<NetworkOptions>();
  CLI::App* setCommand = group->add_subcommand(
      "set", "Store new settings on the board (data only: the tool keeps talking to the address it was given)");
  setCommand->add_option("--address", options->address, "IP address")
      ->check(common::strictIpv4())
      ->type_name("A.B.C.D");
  setCommand->add_option("--mask", options->mask, "Subnet mask")->check(common::strictIpv4())->type_name("A.B.C.D");
  setCommand->add_option("--gateway", options->gateway, "Gateway")->check(common::strictIpv4())->type_name("A.B.C.D");
  setCommand->callback([options, &invocation] {
    if (options->address.empty() && options->mask.empty() && options->gateway.empty()) {
      throw CLI::ValidationError("ip set", "give at least one of --address, --mask and --gateway");
    }
    invocation.action = [options](ConnectedSlot& slot) { set(slot, *options); };
  });
}

}  // namespace bravik::cli
