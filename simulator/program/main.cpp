// bravik-board: the simulated board as a program of its own, serving until SIGINT or SIGTERM.
#include <csignal>
#include <exception>
#include <iostream>
#include <memory>
#include <optional>
#include <utility>

#include <CLI/CLI.hpp>
#include <asio.hpp>

#include "bravik_board/simulator.h"
#include "bravik_version.h"
#include "program/program_options.h"

namespace {

using namespace bravik::board;

constexpr int kFailure = 1;
constexpr int kUsageError = 2;

int runBoard(const program::ProgramFlags& flags, SimulatorOptions options) {
  std::optional<program::FrameLogSink> log;
  if (!flags.log.empty()) {
    log.emplace(flags.log);
    options.frameLog = [&log](std::string_view line) { log->write(line); };
  }
  Simulator simulator(std::move(options));
  try {
    simulator.start();
  } catch (const std::system_error& error) {
    std::cerr << "bravik-board: cannot listen on " << flags.listenAddress << ':' << flags.port << ": " << error.what()
              << '\n';
    return kFailure;
  }
  // Scripts wait for this line to learn the port.
  std::cout << "listening on " << flags.listenAddress << ':' << simulator.port() << std::endl;

  asio::io_context signalContext;
  asio::signal_set signals(signalContext, SIGINT, SIGTERM);
  signals.async_wait([&simulator](const asio::error_code&, int) { simulator.stop(); });
  simulator.runInBackground();
  signalContext.run();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{
      "A simulated test board: 16 banks of registers, EEPROMs, supply readings and a pluggable module\n"
      "on its I2C bus, served over TCP until SIGINT or SIGTERM. Prints 'listening on ADDRESS:PORT' once ready.",
      "bravik-board"};
  program::ProgramFlags flags;
  program::addProgramOptions(app, flags);
  app.set_version_flag("--version", std::string("bravik-board ") + bravik::kVersion, "Print the version and exit");
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    // --help and --version are "parse errors" with exit code 0.
    if (error.get_exit_code() == static_cast<int>(CLI::ExitCodes::Success)) return app.exit(error);
    // The same form as bravik's: the problem on the first line, then the usage.
    std::cerr << "bravik-board: " << error.what() << "\n\n" << app.help();
    return kUsageError;
  }
  SimulatorOptions options;
  try {
    options = program::simulatorOptions(flags);
  } catch (const program::ModuleImageError& error) {
    std::cerr << "bravik-board: " << error.what() << '\n';
    return kUsageError;
  }
  try {
    return runBoard(flags, std::move(options));
  } catch (const std::exception& error) {
    std::cerr << "bravik-board: " << error.what() << '\n';
    return kFailure;
  }
}
