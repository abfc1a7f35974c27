// bravik status [--bank N] [--json]
#include <iostream>
#include <memory>
#include <optional>

#include "Bravik.h"
#include "board/board_readings.h"
#include "board/stress_writer.h"
#include "command_line/command_line.h"
#include "command_line/validators.h"
#include "format/status_report.h"

namespace bravik::cli {
namespace {

struct StatusOptions {
  std::uint32_t bank = 0;
  bool json = false;
};

void runStatus(ConnectedSlot& slot, const StatusOptions& options, bool builtIn) {
  const auto bank = static_cast<std::uint8_t>(options.bank);
  StatusReport report;
  report.board = slot.board();
  report.slot = slot.number();
  report.bank = bank;
  report.revision = GetAPIRev();
  if (const std::optional<StressState> state = stressStateOf(slot.board(), builtIn)) {
    report.stressTracked = true;
    report.writtenStress = state->recorded(bank);
  }
  // How much was read, kept when a read fails.
  std::size_t readingsRead = 0;
  std::size_t portRead = 0;
  std::size_t networkRead = 0;
  try {
    readReadingsInto(slot, bank, report.readings, readingsRead);
    report.portSetting = readPortSetting(slot, bank);
    portRead = 1;
    readNetworkSettingsInto(slot, report.network, networkRead);
  } catch (const BoardError&) {
    // The table shows what was read before the failure, which main then reports (the revision
    // needs no board); a JSON object of part of the values would pass for the whole.
    if (!options.json) std::cout << statusTable(report, 1 + readingsRead + portRead + networkRead);
    throw;
  }
  std::cout << (options.json ? statusJson(report) + '\n' : statusTable(report));
}

}  // namespace

void addStatusCommand(CLI::App& app, Invocation& invocation) {
  auto options = std::make_shared<StatusOptions>();
  CLI::App* status = app.add_subcommand(
      "status", "Revision, every reading of a bank, its port setting and the board's network settings");
  common::addNumber(*status, "--bank", options->bank, common::limits::kBank, "Bank to read")->capture_default_str();
  status->add_flag("--json", options->json, "One JSON object, for scripts");
  status->callback([options, &invocation] {
    const bool builtIn = invocation.board.endpoint.empty();
    invocation.action = [options, builtIn](ConnectedSlot& slot) { runStatus(slot, *options, builtIn); };
  });
}

}  // namespace bravik::cli
