// I2C_Write of 255 bytes (segments of 64, 64, 64 and 63 bytes, a 10 ms pause after each full
// one) against its floor: three pauses plus four round trips, the round trip measured in the
// same rounds as a one-segment write.
#include <Bravik.h>
#include <benchmark/benchmark.h>

#include <array>
#include <chrono>

#include "figures/figures.h"
#include "support/bench_board.h"
#include "support/connected_slots.h"
#include "support/interleaved_rounds.h"
#include "support/statistics.h"

namespace bravik::bench {
namespace {

constexpr std::uint16_t kSlot = 0;
constexpr std::uint8_t kLongWrite = 255;
constexpr std::uint8_t kOneSegmentWrite = 63;  // under the 64 that would pause
constexpr std::size_t kSegmentsOfLongWrite = 4;
constexpr std::size_t kPausesOfLongWrite = 3;
constexpr std::chrono::duration<double> kPause = std::chrono::milliseconds{10};
constexpr std::size_t kRoundTripsPerBatch = 20;
constexpr double kMillisecondsPerSecond = 1e3;

bool write(std::uint8_t byteCount) noexcept {
  static constexpr std::array<std::uint8_t, kLongWrite> kData{};
  return I2C_Write(kSlot, 0x01, 0xA0, kData.data(), byteCount, 0x02, 0x03) == 1;
}

void i2cWriteAgainstFloor(benchmark::State& state) {
  const BenchBoard board;
  const ConnectedSlots slot(kSlot, 1, board.port());

  const Batch longWrite = [] { return write(kLongWrite); };
  const Batch roundTrips = repeated(kRoundTripsPerBatch, [] { return write(kOneSegmentWrite); });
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

}  // namespace

void registerI2cWriteFigure(const RunSize& size) {
  benchmark::RegisterBenchmark("i2c_write_255", i2cWriteAgainstFloor)
      ->Iterations(static_cast<benchmark::IterationCount>(size.pick(100, 2)))
      ->Unit(benchmark::kMillisecond);
}

}  // namespace bravik::bench
