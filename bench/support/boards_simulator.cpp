// The simulator as a stand-in board: the board that the scaling, throughput and module-read
// figures measure.
#include <bravik_board/simulator.h>

#include "support/boards.h"

namespace bravik::bench {

SimulatorBoard::SimulatorBoard() : SimulatorBoard(board::SimulatorOptions{}) {}

SimulatorBoard::SimulatorBoard(const board::SimulatorOptions& options)
    : simulator_(std::make_unique<board::Simulator>(options)) {
  simulator_->start();
  simulator_->runInBackground();
}

SimulatorBoard::~SimulatorBoard() { simulator_->stop(); }

std::uint16_t SimulatorBoard::port() const { return simulator_->port(); }

}  // namespace bravik::bench
