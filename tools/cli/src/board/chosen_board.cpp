#include "board/chosen_board.h"

#include <iostream>
#include <system_error>

#include "Bravik.h"

#include "network/host_lookup.h"
#include "parsing/board_endpoint.h"

namespace bravik::cli {
namespace {

constexpr const char* kBuiltInBoardAddress = "127.0.0.1";
// The built-in board lives for one run, so no earlier run can have switched its module on: it
// starts with the module supply of bank 0 (which powers the module) at 3300 mV, so that the
// module's readings are live.
constexpr std::uint8_t kModuleSupplyBank = 0;
constexpr std::uint16_t kBuiltInModuleSupplyMillivolts = 3300;

// The library takes dotted IPv4 text only; a host name is looked up here.
std::string ipv4TextOf(const std::string& host) {
  common::HostLookup found = common::ipv4AddressOf(host);
  if (found.address.empty()) {
    throw BoardError("cannot find the IPv4 address of board host '" + host + "'" +
                     (found.problem.empty() ? std::string() : ": " + found.problem));
  }
  return std::move(found.address);
}

std::unique_ptr<board::Simulator> startBuiltInBoard() {
  board::SimulatorOptions options;
  options.listenAddress = kBuiltInBoardAddress;
  options.port = 0;
  try {
    auto simulator = std::make_unique<board::Simulator>(std::move(options));
    simulator->start();
    simulator->runInBackground();
    return simulator;
  } catch (const std::system_error& error) {
    throw BoardError(std::string("cannot start the built-in simulated board: ") + error.what());
  }
}

}  // namespace

ChosenBoard::ChosenBoard(const BoardChoice& choice) {
  const auto slot = static_cast<std::uint16_t>(choice.slot);  // at most 1023, checked on parsing
  if (choice.endpoint.empty()) {
    builtIn_ = startBuiltInBoard();
    const common::BoardEndpoint endpoint{kBuiltInBoardAddress, builtIn_->port()};
    std::cerr << "bravik: no --board given; using the built-in simulated board on " << endpoint.text()
              << ", its module supply on at " << kBuiltInModuleSupplyMillivolts << " mV\n";
    slot_.emplace(endpoint.text(), endpoint.host, endpoint.port, slot);
    slot_->require(SetPower(slot, kModuleSupplyBank, kBuiltInModuleSupplyMillivolts), "SetPower");
    return;
  }
  const common::ParsedEndpoint parsed = common::parseBoardEndpoint(choice.endpoint);
  if (!parsed.ok()) throw BoardError(parsed.problem);
  slot_.emplace(parsed.endpoint.text(), ipv4TextOf(parsed.endpoint.host), parsed.endpoint.port, slot);
}

}  // namespace bravik::cli
