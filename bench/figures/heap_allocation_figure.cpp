// Heap allocations per call of every exported function, on the calling thread, against the
// bench board. The first call is made uncounted, so that one-off set-up does not blur the figure.
#include <Bravik.h>
#include <benchmark/benchmark.h>

#include <functional>
#include <string>
#include <string_view>

#include "allocation/allocation_counter.h"
#include "bravik_testing/exported_calls.h"
#include "bravik_version.h"
#include "figures/figures.h"
#include "support/boards.h"
#include "support/measuring.h"
#include "support/raw_client.h"

namespace bravik::bench {
namespace {

constexpr std::uint16_t kSlot = 0;       // connected for every case
constexpr std::uint16_t kSpareSlot = 1;  // connected and disconnected by the connection cases

using Outputs = test::calls::Outputs;

struct Case {
  std::string_view function;
  std::function<bool(std::uint16_t port, Outputs&)> call;                 // counted; true on success
  std::function<void(std::uint16_t port)> before = [](std::uint16_t) {};  // uncounted
  std::function<void()> after = [] {};                                    // uncounted
  bool slow = false;                                                      // takes tens of milliseconds a call
};

constexpr bool succeeded(std::uint8_t flag) noexcept { return flag == 1; }

void connectSpare(std::uint16_t port) { Connect(kSpareSlot, kLoopbackText, port); }
void disconnectSpare() { Disconnect(kSpareSlot); }

// Connect and Disconnect on the spare slot, the revision, then every call that names a slot
// (Disconnect aside) on the connected one.
std::vector<Case> everyExportedFunction() {
  std::vector<Case> cases = {
      {"Connect", [](std::uint16_t port, Outputs&) { return succeeded(Connect(kSpareSlot, kLoopbackText, port)); },
       [](std::uint16_t) {}, disconnectSpare},
      {"Disconnect", [](std::uint16_t, Outputs&) { return succeeded(Disconnect(kSpareSlot)); }, connectSpare},
      {"GetAPIRev", [](std::uint16_t, Outputs&) { return GetAPIRev() == kInterfaceRevision; }},
  };
  for (const test::calls::SlotCall& slotCall : test::calls::kSlotCalls) {
    if (slotCall.sends == test::calls::Sends::closeOnly) continue;
    // One figure per exported function: of AccessBoardRegister's read and write, the read.
    const std::string_view function = slotCall.name.substr(0, slotCall.name.find(' '));
    if (cases.back().function == function) continue;
    cases.push_back({function,
                     [call = slotCall.call](std::uint16_t, Outputs& out) { return succeeded(call(kSlot, out)); },
                     [](std::uint16_t) {}, [] {}, slotCall.sends == test::calls::Sends::i2cWriteSegments});
  }
  return cases;
}

void countAllocations(benchmark::State& state, const Case& tested) {
  const BenchBoard board;
  const ConnectedSlots slot(kSlot, 1, board.port());
  Outputs outputs;

  // Counts the allocations of one call, between the uncounted steps around it.
  auto countedCall = [&](bool& allSucceeded) {
    tested.before(board.port());
    const std::uint64_t start = heapAllocationsOnThisThread();
    allSucceeded = tested.call(board.port(), outputs) && allSucceeded;
    const std::uint64_t allocations = heapAllocationsOnThisThread() - start;
    tested.after();
    return allocations;
  };

  bool allSucceeded = true;
  const std::uint64_t firstCall = countedCall(allSucceeded);
  std::uint64_t allocations = 0;
  for (auto _ : state) allocations += countedCall(allSucceeded);
  if (!allSucceeded) {
    state.SkipWithError("a call failed");
    return;
  }
  state.counters["allocations_per_call"] = static_cast<double>(allocations) / static_cast<double>(state.iterations());
  state.counters["first_call_allocations"] = static_cast<double>(firstCall);
}

}  // namespace

void registerHeapAllocationFigure(const RunSize& size) {
  for (const Case& tested : everyExportedFunction()) {
    const std::size_t calls = tested.slow ? size.pick(10, 1) : size.pick(200, 3);
    benchmark::RegisterBenchmark(("heap_allocations/" + std::string(tested.function)).c_str(), countAllocations, tested)
        ->Iterations(static_cast<benchmark::IterationCount>(calls))
        ->Unit(benchmark::kMicrosecond);
  }
}

}  // namespace bravik::bench
