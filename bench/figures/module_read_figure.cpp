// The module behind one board (the simulator): an SFP (SFF-8472, A0h and A2h) and a QSFP-DD
// (CMIS, paged: four page selects, each read back, and page 00h restored) read whole through the
// board and decoded, and their live diagnostics alone read again and decoded, per second.
#include <Bravik.h>
#include <benchmark/benchmark.h>
#include <bravik_board/simulator.h>

#include <chrono>
#include <string>

#include "bravik_module_reading/module_reading.h"
#include "figures/figures.h"
#include "support/connected_slots.h"

namespace bravik::bench {
namespace {

constexpr std::uint16_t kSlot = 0;

struct ModuleCase {
  const char* name;
  board::ModuleKind kind;
};

class ModuleBoard {
 public:
  explicit ModuleBoard(board::ModuleKind kind) : simulator_(optionsFor(kind)) {
    simulator_.start();
    simulator_.runInBackground();
  }
  ~ModuleBoard() { simulator_.stop(); }
  ModuleBoard(const ModuleBoard&) = delete;
  ModuleBoard& operator=(const ModuleBoard&) = delete;

  [[nodiscard]] std::uint16_t port() const { return simulator_.port(); }

 private:
  static board::SimulatorOptions optionsFor(board::ModuleKind kind) {
    board::SimulatorOptions options;
    options.module = kind;
    return options;
  }

  board::Simulator simulator_;
};

void readWhole(benchmark::State& state, board::ModuleKind kind) {
  const ModuleBoard board(kind);
  const ConnectedSlots slot(kSlot, 1, board.port());
  std::size_t jsonBytes = 0;
  std::size_t imageBytes = 0;
  for (auto _ : state) {
    const module::ImageRead read = module::readModuleImage(kSlot, {});
    if (!read.error.empty()) {
      state.SkipWithError(read.error.c_str());
      return;
    }
    const std::string json = module::decodeToJson(read.image);
    benchmark::DoNotOptimize(json.data());
    jsonBytes = json.size();
    imageBytes = read.image.size();
  }
  state.counters["reads_per_second"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["image_bytes"] = static_cast<double>(imageBytes);
  state.counters["json_bytes"] = static_cast<double>(jsonBytes);
}

void refreshDiagnostics(benchmark::State& state, board::ModuleKind kind) {
  const ModuleBoard board(kind);
  const ConnectedSlots slot(kSlot, 1, board.port());
  module::ImageRead read = module::readModuleImage(kSlot, {});
  if (!read.error.empty()) {
    state.SkipWithError(read.error.c_str());
    return;
  }
  for (auto _ : state) {
    if (const std::string error = module::refreshDiagnostics(kSlot, {}, read.image); !error.empty()) {
      state.SkipWithError(error.c_str());
      return;
    }
    const std::string json = module::decodeToJson(read.image);
    benchmark::DoNotOptimize(json.data());
  }
  state.counters["refreshes_per_second"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

}  // namespace

void registerModuleReadFigure(const RunSize& size) {
  const ModuleCase cases[] = {{"sfp", board::ModuleKind::sfp}, {"cmis", board::ModuleKind::qsfpDd}};
  for (const ModuleCase& module : cases) {
    const board::ModuleKind kind = module.kind;
    benchmark::RegisterBenchmark((std::string("module_read_") + module.name).c_str(),
                                 [kind](benchmark::State& state) { readWhole(state, kind); })
        ->Iterations(static_cast<benchmark::IterationCount>(size.pick(2000, 3)))
        ->Unit(benchmark::kMicrosecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark((std::string("module_diagnostics_") + module.name).c_str(),
                                 [kind](benchmark::State& state) { refreshDiagnostics(state, kind); })
        ->Iterations(static_cast<benchmark::IterationCount>(size.pick(5000, 3)))
        ->Unit(benchmark::kMicrosecond)
        ->UseRealTime();
  }
}

}  // namespace bravik::bench
