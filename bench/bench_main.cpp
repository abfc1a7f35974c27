// The benchmark program: every figure of the report, or with --smoke a few rounds of each.
// Google Benchmark's own flags (--benchmark_out and the rest) work as usual.
#include <benchmark/benchmark.h>

#include <string_view>

#include "allocation/allocation_counter.h"
#include "figures/figures.h"

namespace {

constexpr std::string_view kSmokeFlag = "--smoke";

// Takes --smoke out of the arguments that Google Benchmark left.
bravik::bench::RunSize takeRunSize(int& argc, char** argv) {
  bravik::bench::RunSize size;
  int kept = 1;
  for (int at = 1; at < argc; ++at) {
    if (kSmokeFlag == argv[at]) {
      size.smoke = true;
    } else {
      argv[kept++] = argv[at];
    }
  }
  argc = kept;
  return size;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace bravik::bench;
  benchmark::Initialize(&argc, argv);
  const RunSize size = takeRunSize(argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

  registerRegisterReadFigure(size);
  registerHeapAllocationFigure(size);
  registerSlotScalingFigure(size);
  registerI2cWriteFigure(size);
  registerThroughputFigure(size);
  registerModuleDecodeFigure(size);
  registerModuleReadFigure(size);
  registerSettleCostFigure(size);

  benchmark::AddCustomContext("run", size.smoke ? "smoke" : "full");
  benchmark::AddCustomContext("malloc_counted", mallocIsCounted() ? "yes" : "no");
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
