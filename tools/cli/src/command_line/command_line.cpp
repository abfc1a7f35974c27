#include "command_line/command_line.h"

#include <cstdlib>
#include <iostream>

#include "bravik_version.h"
#include "command_line/validators.h"

namespace bravik::cli {
namespace {

constexpr const char* kDescription =
    "Poke an Ethernet-attached test board by hand.\n"
    "Without --board or BRAVIK_BOARD, each run starts a simulated board of its own on 127.0.0.1.\n"
    "Numbers are decimal or hexadecimal after 0x.";

constexpr const char* kBoardVariable = "BRAVIK_BOARD";

// The options of the tool that every command takes, as the tool's own help shows them.
std::string globalOptionsHelp(const CLI::App& app) {
  const CLI::Formatter formatter;
  std::string help = "Options of every command (before or after it):\n";
  for (const char* name : {"--board", "--slot"}) help += formatter.make_option(app.get_option(name), false);
  return help;
}

// The help of the innermost subcommand given, with its usage line naming the whole command
// ("bravik reg read"), and the options that every command takes.
std::string helpOfInnermostSubcommand(const CLI::App& app) {
  const CLI::App* current = &app;
  std::string parents;
  while (!current->get_subcommands().empty()) {
    parents += parents.empty() ? current->get_name() : " " + current->get_name();
    current = current->get_subcommands().back();
  }
  if (current == &app) return app.help();
  return current->help(parents) + "\n" + globalOptionsHelp(app);
}

}  // namespace

std::unique_ptr<CLI::App> makeApplication(Invocation& invocation) {
  auto app = std::make_unique<CLI::App>(kDescription, "bravik");
  // Global options are taken after a subcommand too ("bravik status --board ...").
  app->fallthrough();
  app->set_version_flag("--version", std::string("bravik ") + bravik::kVersion, "Print the version and exit");
  // Repeated only for sweep, which runs on several boards at once; the first is the board of
  // every other command.
  app->add_option("--board", invocation.boards, "The board to talk to (sweep: repeated for several)")
      ->allow_extra_args(false)  // one HOST:PORT a --board: the next word is the command
      ->type_name("HOST:PORT")
      ->envname(kBoardVariable)
      ->check(common::boardEndpoint())
      ->each([&invocation](const std::string& endpoint) {
        if (invocation.board.endpoint.empty()) invocation.board.endpoint = endpoint;
      });
  // CLI11 takes an empty variable for none at all, which would quietly start the built-in board.
  app->callback([&invocation] {
    if (invocation.boards.size() > 1 && !invocation.standalone) {
      throw CLI::ValidationError("--board", "only sweep takes several boards");
    }
    const char* fromEnvironment = std::getenv(kBoardVariable);
    if (invocation.board.endpoint.empty() && fromEnvironment != nullptr && *fromEnvironment == '\0') {
      throw CLI::ValidationError(kBoardVariable,
                                 "is set but empty: set it to HOST:PORT, or unset it for the built-in simulated board");
    }
  });
  common::addNumber(*app, "--slot", invocation.board.slot, common::limits::kSlot, "Connection slot of the library")
      ->capture_default_str();

  addStatusCommand(*app, invocation);
  addRegisterCommands(*app, invocation);
  addEepromCommands(*app, invocation);
  addI2cCommands(*app, invocation);
  addNetworkCommands(*app, invocation);
  addMonitorCommand(*app, invocation);
  addModuleCommand(*app, invocation);
  addStressCommands(*app, invocation);
  addSweepCommand(*app, invocation);
  return app;
}

void printUsageError(const CLI::App& app, std::string_view message) {
  std::cerr << "bravik: " << message << "\n\n" << helpOfInnermostSubcommand(app);
}

}  // namespace bravik::cli
