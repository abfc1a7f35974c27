// The library's calls on the bench board against their floors:
// - A register read through AccessBoardRegister against the raw ping-pong of the same sizes, in
//   alternate batches. A third contender, the raw ping-pong with the library's non-blocking
//   receive before each request, shows what that system call costs.
// - I2C_Write of 255 bytes (segments of 64, 64, 64 and 63 bytes, a 10 ms pause after each full
//   one) against its floor: three pauses plus four round trips, the round trip measured in the
//   same rounds as a one-segment write.
// - What a connection pays while it learns a board that answers writes with fewer bytes than
//   reads. The bench board answers a register write, and an I2C write segment, with one byte,
//   where a fresh connection expects a register reply's three bytes (and the segment's count):
//   each of its first writes waits the settle time for the rest, until the shorter size is
//   learned. Every iteration connects a fresh slot and times its first writes one by one; the
//   cost is what they took beyond as many writes once learned.
#include <Bravik.h>
#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <vector>

#include "figures/figures.h"
#include "support/boards.h"
#include "support/measuring.h"
#include "support/raw_client.h"

namespace bravik::bench {
namespace {

constexpr std::uint16_t kSlot = 0;
constexpr double kMillisecondsPerSecond = 1e3;

// The register read.

constexpr std::size_t kWarmUpBatches = 10;

void registerReadRoundTrip(benchmark::State& state, std::size_t operationsPerBatch) {
  const BenchBoard board;
  const ConnectedSlots slot(kSlot, 1, board.port());
  RawClient raw(board.port());
  const RequestBytes request = registerReadRequest(kMeasuredRegister);

  const Batch libraryBatch = repeated(operationsPerBatch, [] { return readMeasuredRegister(kSlot); });
  const Batch rawBatch = repeated(operationsPerBatch, [&] { return raw.exchange(request, kRegisterReadReplySize); });
  const Batch drainingRawBatch = repeated(operationsPerBatch, [&] {
    raw.discardPending();
    return raw.exchange(request, kRegisterReadReplySize);
  });
  for (std::size_t batch = 0; batch < kWarmUpBatches; ++batch) {
    if (!libraryBatch() || !rawBatch() || !drainingRawBatch()) {
      state.SkipWithError("warm-up failed");
      return;
    }
  }

  const std::array contenders{libraryBatch, rawBatch, drainingRawBatch};
  const RoundTimes times = runInterleavedRounds(state, contenders);
  const auto perOperation = static_cast<double>(operationsPerBatch);
  state.counters["ratio"] = median(ratiosByRound(times.seconds[0], times.seconds[1]));
  state.counters["library_us"] = median(microsecondsPerOperation(times.seconds[0], perOperation));
  state.counters["raw_us"] = median(microsecondsPerOperation(times.seconds[1], perOperation));
  state.counters["draining_raw_us"] = median(microsecondsPerOperation(times.seconds[2], perOperation));
  state.counters["draining_ratio"] = median(ratiosByRound(times.seconds[2], times.seconds[1]));
  state.counters["library_vs_draining"] = median(ratiosByRound(times.seconds[0], times.seconds[2]));
  state.counters["operations_per_batch"] = perOperation;
}

// The 255-byte I2C write.

constexpr std::uint8_t kLongWrite = 255;
constexpr std::uint8_t kOneSegmentWrite = 63;  // under the 64 that would pause
constexpr std::size_t kSegmentsOfLongWrite = 4;
constexpr std::size_t kPausesOfLongWrite = 3;
constexpr std::chrono::duration<double> kPause = std::chrono::milliseconds{10};
constexpr std::size_t kRoundTripsPerBatch = 20;

bool writeI2c(std::uint8_t byteCount) noexcept {
  static constexpr std::array<std::uint8_t, kLongWrite> kData{};
  return I2C_Write(kSlot, 0x01, 0xA0, kData.data(), byteCount, 0x02, 0x03) == 1;
}

void i2cWriteAgainstFloor(benchmark::State& state) {
  const BenchBoard board;
  const ConnectedSlots slot(kSlot, 1, board.port());

  const Batch longWrite = [] { return writeI2c(kLongWrite); };
  const Batch roundTrips = repeated(kRoundTripsPerBatch, [] { return writeI2c(kOneSegmentWrite); });
  if (!longWrite() || !roundTrips()) {
    state.SkipWithError("warm-up failed");
    return;
  }

  const std::array contenders{longWrite, roundTrips};
  const RoundTimes times = runInterleavedRounds(state, contenders);
  std::vector<double> overFloorMilliseconds;
  std::vector<double> floorMilliseconds;
  for (std::size_t round = 0; round < times.seconds[0].size() && round < times.seconds[1].size(); ++round) {
    const double roundTrip = times.seconds[1][round] / kRoundTripsPerBatch;
    const double floor = kPausesOfLongWrite * kPause.count() + kSegmentsOfLongWrite * roundTrip;
    floorMilliseconds.push_back(floor * kMillisecondsPerSecond);
    overFloorMilliseconds.push_back((times.seconds[0][round] - floor) * kMillisecondsPerSecond);
  }
  state.counters["over_floor_ms"] = median(overFloorMilliseconds);
  state.counters["over_floor_ms_worst"] = largest(overFloorMilliseconds);
  state.counters["floor_ms"] = median(floorMilliseconds);
  state.counters["write_ms"] = median(times.seconds[0]) * kMillisecondsPerSecond;
  state.counters["round_trip_us"] = median(microsecondsPerOperation(times.seconds[1], kRoundTripsPerBatch));
}

// The settle cost.

constexpr std::uint16_t kLearningSlot = 3;
// Writes timed on each fresh connection: the learning ones, then as many learned ones.
constexpr std::size_t kLearningWrites = 4;
constexpr std::size_t kTimedWrites = 2 * kLearningWrites;
constexpr std::uint8_t kSegment = 63;  // one segment, no pause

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
    const ConnectedSlots slot(kLearningSlot, 1, board.port());
    const auto registerWrites = timeWrites([] {
      std::uint16_t word = 0x0102;
      return AccessBoardRegister(kLearningSlot, 1, 0, 53, &word);
    });
    const auto i2cWrites =
        timeWrites([] { return I2C_Write(kLearningSlot, 0x01, 0xA0, kData.data(), kSegment, 0, 0); });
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

void registerRegisterReadFigure(const RunSize& size) {
  benchmark::RegisterBenchmark("register_read_round_trip", registerReadRoundTrip, size.pick(100, 10))
      ->Iterations(static_cast<benchmark::IterationCount>(size.pick(400, 5)))
      ->Unit(benchmark::kMillisecond);
}

void registerI2cWriteFigure(const RunSize& size) {
  benchmark::RegisterBenchmark("i2c_write_255", i2cWriteAgainstFloor)
      ->Iterations(static_cast<benchmark::IterationCount>(size.pick(100, 2)))
      ->Unit(benchmark::kMillisecond);
}

void registerSettleCostFigure(const RunSize& size) {
  benchmark::RegisterBenchmark("settle_cost", settleCost)
      ->Iterations(static_cast<benchmark::IterationCount>(size.pick(20, 2)))
      ->Unit(benchmark::kMillisecond);
}

}  // namespace bravik::bench
