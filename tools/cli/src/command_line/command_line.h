// The whole command line of bravik: global options, every command group, and how a parse error
// is shown.
#pragma once

#include <memory>
#include <string_view>

#include <CLI/CLI.hpp>

#include "command_line/invocation.h"

namespace bravik::cli {

[[nodiscard]] std::unique_ptr<CLI::App> makeApplication(Invocation& invocation);

// "bravik: MESSAGE" and the usage of the subcommand that was being parsed, on stderr.
void printUsageError(const CLI::App& app, std::string_view message);

}  // namespace bravik::cli
