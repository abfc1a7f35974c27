// The scaling board of builds without the board simulator: the bench board stands in.
#include "support/bench_board.h"
#include "support/scaling_board.h"

namespace bravik::bench {
namespace {

class StandInBoard final : public ScalingBoard {
 public:
  [[nodiscard]] std::uint16_t port() const override { return board_.port(); }

 private:
  BenchBoard board_;
};

}  // namespace

std::unique_ptr<ScalingBoard> startScalingBoard() { return std::make_unique<StandInBoard>(); }
std::string_view scalingBoardName() noexcept { return "bench board"; }
bool scalingBoardIsSimulator() noexcept { return false; }

}  // namespace bravik::bench
