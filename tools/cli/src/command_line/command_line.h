// The whole command line of bravik: what it asks for (which board, and the command to run on it
// once connected), global options, every command group, and how a parse error is shown.
#pragma once

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <CLI/CLI.hpp>

#include "board/chosen_board.h"
#include "board/connected_slot.h"

namespace bravik::cli {

using CommandAction = std::function<void(ConnectedSlot&)>;

// A command that did only part of its work and wrote what it did (a module read short of pages):
// main shows the line on standard error and exits with kPartialResultStatus.
class PartialResult : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
inline constexpr int kPartialResultStatus = 3;

struct Invocation {
  BoardChoice board;                // the first --board (or BRAVIK_BOARD)
  std::vector<std::string> boards;  // every --board, for the commands that take several
  CommandAction action;             // set by the chosen subcommand's callback
  // Set instead of `action` by a command that connects to its boards itself; its exit code.
  std::function<int()> standalone;
};

[[nodiscard]] std::unique_ptr<CLI::App> makeApplication(Invocation& invocation);

// Each command group (one source file in commands/) adds its subcommands to the application. A
// subcommand's callback, run once parsing has succeeded, puts the work to do on the board into
// the invocation.
void addStatusCommand(CLI::App& app, Invocation& invocation);
void addRegisterCommands(CLI::App& app, Invocation& invocation);
void addEepromCommands(CLI::App& app, Invocation& invocation);
void addI2cCommands(CLI::App& app, Invocation& invocation);
void addNetworkCommands(CLI::App& app, Invocation& invocation);
void addMonitorCommand(CLI::App& app, Invocation& invocation);
void addModuleCommand(CLI::App& app, Invocation& invocation);
void addStressCommands(CLI::App& app, Invocation& invocation);
void addSweepCommand(CLI::App& app, Invocation& invocation);

// "bravik: MESSAGE" and the usage of the subcommand that was being parsed, on stderr.
void printUsageError(const CLI::App& app, std::string_view message);

}  // namespace bravik::cli
