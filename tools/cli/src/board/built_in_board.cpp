#include "board/built_in_board.h"

namespace bravik::cli {
namespace {

board::SimulatorOptions builtInOptions() {
  board::SimulatorOptions options;
  options.listenAddress = kBuiltInBoardAddress;
  options.port = 0;
  return options;
}

}  // namespace

BuiltInBoard::BuiltInBoard() : simulator_(builtInOptions()) {
  simulator_.start();
  simulator_.runInBackground();
}

}  // namespace bravik::cli
