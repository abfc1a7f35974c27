// bravik: the command-line tool for poking a test board by hand.
#include <exception>
#include <iostream>

#include "board/chosen_board.h"
#include "command_line/command_line.h"

namespace {

constexpr int kSuccess = 0;
constexpr int kBoardFailure = 1;
constexpr int kUsageError = 2;

}  // namespace

int main(int argc, char** argv) {
  using namespace bravik::cli;
  Invocation invocation;
  const auto app = makeApplication(invocation);
  try {
    app->parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    // --help is a "parse error" with exit code 0.
    if (error.get_exit_code() == static_cast<int>(CLI::ExitCodes::Success)) return app->exit(error);
    printUsageError(*app, error.what());
    return kUsageError;
  }
  // A command group or nothing at all was given, with no command to run.
  if (!invocation.action && !invocation.standalone) {
    printUsageError(*app, "a command is required");
    return kUsageError;
  }
  try {
    if (invocation.standalone) return invocation.standalone();
    ChosenBoard board(invocation.board);
    invocation.action(board.slot());
    return kSuccess;
  } catch (const PartialResult& partial) {
    std::cout.flush();
    std::cerr << "bravik: " << partial.what() << '\n';
    return kPartialResultStatus;
  } catch (const std::exception& error) {
    // A BoardError names the operation and the board; anything else is as unexpected.
    std::cout.flush();
    std::cerr << "bravik: " << error.what() << '\n';
    return kBoardFailure;
  }
}
