// The module figures:
// - The module decoder alone, no board: a whole SFP (SFF-8472 with diagnostics, 512 bytes) and a
//   whole CMIS module (8 lanes, 768 bytes) decoded per second, and one monitoring sample: the
//   lane monitors changed as a refresh of the diagnostics changes them, the image decoded, and
//   the diagnostics taken out of the JSON.
// - The module behind one board (the simulator): an SFP (SFF-8472, A0h and A2h) and a QSFP-DD
//   (CMIS, paged: four page selects, each read back, and page 00h restored) read whole through
//   the board and decoded, and their live diagnostics alone read again and decoded, per second.
#include <BravikModule.h>
#include <benchmark/benchmark.h>
#include <bravik_board/simulator.h>

#include <nlohmann/json.hpp>
#include <string>

#include "bravik_module_reading/module_reading.h"
#include "bravik_testing/module_images.h"
#include "figures/figures.h"
#include "support/boards.h"
#include "support/measuring.h"

namespace bravik::bench {
namespace {

// The decoder alone.

constexpr std::uint32_t kJsonRoom = 16384;

void decodeWhole(benchmark::State& state, const test::ModuleImage& image) {
  std::string json(kJsonRoom, '\0');
  const auto length = static_cast<std::uint32_t>(image.size());
  std::uint32_t written = 0;
  for (auto _ : state) {
    written = BravikModule_Decode(image.data(), length, json.data(), kJsonRoom);
    benchmark::DoNotOptimize(json.data());
  }
  if (written == 0 || written >= kJsonRoom) state.SkipWithError("the decode wrote nothing");
  state.counters["decodes_per_second"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["json_bytes"] = written;
}

void moduleDecodeSfp(benchmark::State& state) { decodeWhole(state, test::sfpImage({})); }
void moduleDecodeCmis(benchmark::State& state) { decodeWhole(state, test::cmisImage(false)); }

void moduleDiagnosticsSample(benchmark::State& state) {
  test::ModuleImage image = test::cmisImage(false);
  test::MemoryWriter page11(image, 5 * 128, 128);
  std::string json(kJsonRoom, '\0');
  const auto length = static_cast<std::uint32_t>(image.size());
  double sum = 0.0;
  std::uint16_t reading = 0;
  for (auto _ : state) {
    // Page 11h tx power of lane 1 and the lower page temperature move from sample to sample.
    ++reading;
    page11.word(154, reading);
    test::MemoryWriter(image, 0, 0).word(14, reading);
    const std::uint32_t written = BravikModule_Decode(image.data(), length, json.data(), kJsonRoom);
    const auto decoded = nlohmann::json::parse(json.data(), json.data() + written);
    const auto& diagnostics = decoded.at("diagnostics");
    sum += diagnostics.at("temperature_c").get<double>() + diagnostics.at("supply_v").get<double>();
    for (const auto& lane : diagnostics.at("lanes")) sum += lane.at("tx_power_mw").get<double>();
  }
  benchmark::DoNotOptimize(sum);
  state.counters["samples_per_second"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// Through the simulator.

constexpr std::uint16_t kSlot = 0;

struct ModuleCase {
  const char* name;
  board::ModuleKind kind;
};

board::SimulatorOptions withModule(board::ModuleKind kind) {
  board::SimulatorOptions options;
  options.module = kind;
  return options;
}

void readWhole(benchmark::State& state, board::ModuleKind kind) {
  const SimulatorBoard board(withModule(kind));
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
  const SimulatorBoard board(withModule(kind));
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

void registerModuleDecodeFigure(const RunSize& size) {
  const auto iterations = static_cast<benchmark::IterationCount>(size.pick(20000, 20));
  benchmark::RegisterBenchmark("module_decode_sfp", moduleDecodeSfp)
      ->Iterations(iterations)
      ->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("module_decode_cmis", moduleDecodeCmis)
      ->Iterations(iterations)
      ->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("module_diagnostics_sample", moduleDiagnosticsSample)
      ->Iterations(iterations)
      ->Unit(benchmark::kMicrosecond);
}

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
