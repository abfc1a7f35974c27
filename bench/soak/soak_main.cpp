// Soak: a million calls of every kind against the simulator in this process, sampling resident
// memory and open descriptors as it goes. Prints a markdown section; exits 1 when either grows
// past the warm-up sample.
#include <CLI/CLI.hpp>

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <unistd.h>
#include <vector>

#include "Bravik.h"
#include "bravik_board/simulator.h"
#include "library/slot_connection.h"

namespace {

constexpr std::uint16_t kSlot = 0;
constexpr int kCallsPerRound = 8;
// Allowed growth of resident memory after the warm-up sample: the allocator's own slack.
constexpr long kAllowedGrowthKiB = 512;

long residentKiB() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0;
  long resident = 0;
  statm >> pages >> resident;
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

long openDescriptors() {
  long count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
  return count;
}

// One round of calls; returns how many of them failed.
int round(int number) {
  int failed = 0;
  auto check = [&](std::uint8_t flag) { failed += flag == 1 ? 0 : 1; };
  const auto bank = static_cast<std::uint8_t>(number % 16);
  double value = 0;
  std::uint16_t word = static_cast<std::uint16_t>(number);
  std::uint8_t byte = 0;
  std::array<std::uint8_t, 16> bytes{};
  char text[15];
  check(Get_VCC(kSlot, bank, &value));
  check(Get_temperature(kSlot, bank, &value));
  check(AccessBoardRegister(kSlot, 1, bank, 400, &word));
  check(AccessBoardRegister(kSlot, 0, bank, 400, &word));
  check(GetPort(kSlot, bank, &word));
  check(EEPROM_Read(kSlot, bank, static_cast<std::uint16_t>(number % 2048), &byte));
  check(I2C_Read(kSlot, 0, 0xA0, bytes.size(), bytes.data(), 1, 1));
  check(readIPConfiguration(kSlot, text));
  return failed;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Soak: calls against the simulator, with memory and descriptors sampled"};
  long calls = 1'000'000;
  int samples = 10;
  app.add_option("--calls", calls, "how many calls in all")->check(CLI::PositiveNumber);
  app.add_option("--samples", samples, "how many samples after the warm-up")->check(CLI::Range(1, 100));
  CLI11_PARSE(app, argc, argv);

  bravik::board::Simulator simulator;
  simulator.start();
  simulator.runInBackground();
  if (!bravik::common::connectSlot(kSlot, "127.0.0.1", simulator.port())) {
    std::fprintf(stderr, "soak: cannot connect to the simulator\n");
    return 1;
  }

  const long rounds = calls / kCallsPerRound;
  const long roundsPerSample = rounds / (samples + 1);
  struct Sample {
    long calls;
    long residentKiB;
    long descriptors;
  };
  std::vector<Sample> taken;
  long failed = 0;
  const auto start = std::chrono::steady_clock::now();
  for (long done = 0; done < rounds; ++done) {
    failed += round(static_cast<int>(done));
    if ((done + 1) % roundsPerSample == 0)
      taken.push_back({(done + 1) * kCallsPerRound, residentKiB(), openDescriptors()});
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  Disconnect(kSlot);

  const Sample& warm = taken.front();
  long worstGrowth = 0;
  bool descriptorsSteady = true;
  std::printf("## Soak\n\n%ld calls (8 kinds, every bank) against the in-process simulator in %.1f s, %ld failed.\n\n",
              rounds * kCallsPerRound, seconds, failed);
  std::printf("| calls | resident memory (KiB) | open descriptors |\n|---:|---:|---:|\n");
  for (const Sample& sample : taken) {
    std::printf("| %ld | %ld | %ld |\n", sample.calls, sample.residentKiB, sample.descriptors);
    worstGrowth = std::max(worstGrowth, sample.residentKiB - warm.residentKiB);
    descriptorsSteady = descriptorsSteady && sample.descriptors == warm.descriptors;
  }
  const bool steady = worstGrowth <= kAllowedGrowthKiB && descriptorsSteady && failed == 0;
  std::printf("\nGrowth after the first sample: %ld KiB of memory (allowed %ld), descriptors %s. %s\n", worstGrowth,
              kAllowedGrowthKiB, descriptorsSteady ? "unchanged" : "CHANGED", steady ? "Steady." : "NOT STEADY.");
  return steady ? 0 : 1;
}
