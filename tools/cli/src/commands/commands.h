// Each command group adds its subcommands to the application. A subcommand's callback, run
// once parsing has succeeded, puts the work to do on the board into the invocation.
#pragma once

#include <CLI/CLI.hpp>

#include "command_line/command_line.h"

namespace bravik::cli {

void addStatusCommand(CLI::App& app, Invocation& invocation);
void addRegisterCommands(CLI::App& app, Invocation& invocation);
void addEepromCommands(CLI::App& app, Invocation& invocation);
void addI2cCommands(CLI::App& app, Invocation& invocation);
void addNetworkCommands(CLI::App& app, Invocation& invocation);
void addMonitorCommand(CLI::App& app, Invocation& invocation);

}  // namespace bravik::cli
