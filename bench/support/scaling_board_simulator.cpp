// The scaling board of builds that have the board simulator.
#include <bravik_board/simulator.h>

#include "support/scaling_board.h"

namespace bravik::bench {
namespace {

class SimulatorBoard final : public ScalingBoard {
 public:
  SimulatorBoard() {
    simulator_.start();
    simulator_.runInBackground();
  }
  ~SimulatorBoard() override { simulator_.stop(); }
  SimulatorBoard(const SimulatorBoard&) = delete;
  SimulatorBoard& operator=(const SimulatorBoard&) = delete;

  [[nodiscard]] std::uint16_t port() const override { return simulator_.port(); }

 private:
  board::Simulator simulator_;
};

}  // namespace

std::unique_ptr<ScalingBoard> startScalingBoard() { return std::make_unique<SimulatorBoard>(); }
std::string_view scalingBoardName() noexcept { return "simulator"; }
bool scalingBoardIsSimulator() noexcept { return true; }

}  // namespace bravik::bench
