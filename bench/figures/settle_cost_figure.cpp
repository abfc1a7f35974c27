// What a connection pays while it learns a board that answers writes with fewer bytes than reads.
// The bench board answers a register write, and an I2C write segment, with one byte, where a
// fresh connection expects a register reply's three bytes (and the segment's count): each of its
// first writes waits the settle time for the rest, until the shorter size is learned. Every
// iteration connects a fresh slot and times its first writes one by one; the cost is what they
// took beyond as many writes once learned.
#include <Bravik.h>
#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <vector>

#include "figures/figures.h"
#include "support/bench_board.h"
#include "support/connected_slots.h"
#include "support/statistics.h"

namespace bravik::bench {
namespace {

constexpr std::uint16_t kSlot = 3;
// Writes timed on each fresh connection: the learning ones, then as many learned ones.
constexpr std::size_t kLearningWrites = 4;
constexpr std::size_t kTimedWrites = 2 * kLearningWrites;
constexpr std::uint8_t kSegment = 63;  // one segment, no pause
constexpr double kMillisecondsPerSecond = 1e3;

template <typename Write>
std::array<double, kTimedWrites> timeWrites(Write write) {
  std::array<double, kTimedWrites> seconds{};
  for (double& took : seconds) {
    const auto start = std::chrono::steady_clock::now();
    static_cast<void>(write());
    took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  return seconds;
}

// Milliseconds that the learning writes took beyond as many learned ones.
double learningCost(const std::array<double, kTimedWrites>& seconds) {
  double cost = 0;
  for (std::size_t write = 0; write < kLearningWrites; ++write) {
    cost += seconds[write] - seconds[kLearningWrites + write];
  }
  return cost * kMillisecondsPerSecond;
}

void settleCost(benchmark::State& state) {
  const BenchBoard board;
  std::vector<double> registerCost;
  std::vector<double> i2cCost;
  std::vector<double> firstRegisterWrite;
  std::vector<double> learnedRegisterWrite;
  static constexpr std::array<std::uint8_t, kSegment> kData{};
  for (auto _ : state) {
    const ConnectedSlots slot(kSlot, 1, board.port());
    const auto registerWrites = timeWrites([] {
      std::uint16_t word = 0x0102;
      return AccessBoardRegister(kSlot, 1, 0, 53, &word);
    });
    const auto i2cWrites = timeWrites([] { return I2C_Write(kSlot, 0x01, 0xA0, kData.data(), kSegment, 0, 0); });
    registerCost.push_back(learningCost(registerWrites));
    i2cCost.push_back(learningCost(i2cWrites));
    firstRegisterWrite.push_back(registerWrites.front() * kMillisecondsPerSecond);
    learnedRegisterWrite.push_back(registerWrites.back() * kMillisecondsPerSecond);
  }
  state.counters["register_write_settle_ms"] = median(registerCost);
  state.counters["i2c_write_settle_ms"] = median(i2cCost);
  state.counters["first_register_write_ms"] = median(firstRegisterWrite);
  state.counters["learned_register_write_ms"] = median(learnedRegisterWrite);
}

}  // namespace

void registerSettleCostFigure(const RunSize& size) {
  benchmark::RegisterBenchmark("settle_cost", settleCost)
      ->Iterations(static_cast<benchmark::IterationCount>(size.pick(20, 2)))
      ->Unit(benchmark::kMillisecond);
}

}  // namespace bravik::bench
