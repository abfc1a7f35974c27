// The module decoder alone, no board: a whole SFP (SFF-8472 with diagnostics, 512 bytes) and a
// whole CMIS module (8 lanes, 768 bytes) decoded per second, and one monitoring sample: the lane
// monitors changed as a refresh of the diagnostics changes them, the image decoded, and the
// diagnostics taken out of the JSON.
#include <BravikModule.h>
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>
#include <string>

#include "figures/figures.h"
#include "bravik_testing/module_images.h"

namespace bravik::bench {
namespace {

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

}  // namespace bravik::bench
