// The module figures:
// - The module decoder alone, no board: a whole SFP (SFF-8472 with diagnostics, 512 bytes) and a
//   whole CMIS module (8 lanes, 768 bytes) decoded per second, and one monitoring sample: the
//   lane monitors changed as a refresh of the diagnostics changes them, the image decoded, and
//   the diagnostics taken out of the JSON.
// - The module behind one board (the simulator): an SFP (SFF-8472, A0h and A2h) and a QSFP-DD
//   (CMIS, paged: page 00h and four more selected, each confirmed, and page 00h restored) read whole through
//   the board and decoded, and their live diagnostics alone read again and decoded, per second.
#include <BravikModule.h>
#include <benchmark/benchmark.h>
#include <bravik_board/simulator.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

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

constexpr std::uint8_t kMemoryDevice = 0xA0;
constexpr std::uint8_t kDiagnosticsDevice = 0xA2;
constexpr std::uint8_t kSupplyBank = 0;

struct ModuleRead {
  std::vector<std::uint8_t> image;
  std::string message;  // empty when the read was whole
};

ModuleRead readImage() {
  ModuleRead read{std::vector<std::uint8_t>(BravikModule_LargestImage), std::string(256, '\0')};
  std::uint32_t length = 0;
  const std::int32_t result =
      BravikModule_ReadImage(kSlot, kMemoryDevice, kDiagnosticsDevice, kSupplyBank, read.image.data(),
                             static_cast<std::uint32_t>(read.image.size()), &length, nullptr, nullptr, nullptr,
                             read.message.data(), static_cast<std::uint32_t>(read.message.size()));
  read.image.resize(length);
  read.message.resize(read.message.find('\0'));
  if (result != BravikModule_ReadWhole && read.message.empty()) read.message = "partial";
  return read;
}

std::string decodeToJson(const std::vector<std::uint8_t>& image) {
  std::string json(kJsonRoom, '\0');
  const std::uint32_t length =
      BravikModule_Decode(image.data(), static_cast<std::uint32_t>(image.size()), json.data(), kJsonRoom);
  json.resize(length < kJsonRoom ? length : 0);
  return json;
}

void readWhole(benchmark::State& state, board::ModuleKind kind) {
  const SimulatorBoard board(withModule(kind));
  const ConnectedSlots slot(kSlot, 1, board.port());
  std::size_t jsonBytes = 0;
  std::size_t imageBytes = 0;
  for (auto _ : state) {
    const ModuleRead read = readImage();
    if (!read.message.empty()) {
      state.SkipWithError(read.message.c_str());
      return;
    }
    const std::string json = decodeToJson(read.image);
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
  ModuleRead read = readImage();
  if (!read.message.empty()) {
    state.SkipWithError(read.message.c_str());
    return;
  }
  std::string message(256, '\0');
  for (auto _ : state) {
    if (BravikModule_ReadDiagnostics(kSlot, kMemoryDevice, kDiagnosticsDevice, kSupplyBank, read.image.data(),
                                     static_cast<std::uint32_t>(read.image.size()), nullptr, message.data(),
                                     static_cast<std::uint32_t>(message.size())) != BravikModule_ReadWhole) {
      state.SkipWithError(message.c_str());
      return;
    }
    const std::string json = decodeToJson(read.image);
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
