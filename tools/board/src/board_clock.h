// The clock of the simulated board: readings that change with time go by it.
#pragma once

#include <chrono>

namespace bravik::board {

using Clock = std::chrono::steady_clock;
using TimePoint = Clock::time_point;

}  // namespace bravik::board
