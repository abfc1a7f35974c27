// Polls several boards at once, one thread and one connection slot for each board: every
// thread reads VCC and the temperature of bank 0 a number of times, then prints what it saw.
// Calls on different slots do not wait for each other's boards (see "Threads" in Bravik.h).
//
//   bravik_poll_boards [--rounds N] PORT...     (boards at 127.0.0.1:PORT)
//
// Exit status: 0 when every board answered every round, 1 when a board could not be reached or
// a read failed, 2 for a wrong command line.
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "Bravik.h"

namespace {

constexpr std::uint8_t kBank = 0;
constexpr unsigned kDefaultRounds = 20;
constexpr std::size_t kMaxBoards = 1024;  // one slot each
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;
constexpr const char* kAddress = "127.0.0.1";

struct BoardResult {
  std::uint16_t port = 0;
  std::uint16_t slot = 0;
  unsigned rounds = 0;  // rounds read in full
  double vcc = 0.0;
  double lowestTemperature = 0.0;
  double highestTemperature = 0.0;
  std::string failure;  // empty when every round was read
};

// One thread's work: its own slot, so that nothing it does waits on another thread's board.
void pollBoard(BoardResult& result, unsigned rounds) {
  if (Connect(result.slot, kAddress, result.port) == 0) {
    Disconnect(result.slot);  // a failed Connect leaves its socket in the slot
    result.failure = "cannot connect";
    return;
  }
  for (unsigned round = 0; round < rounds; ++round) {
    double temperature = 0.0;
    if (Get_VCC(result.slot, kBank, &result.vcc) == 0 || Get_temperature(result.slot, kBank, &temperature) == 0) {
      result.failure = "a read failed in round " + std::to_string(round + 1);
      break;
    }
    if (round == 0 || temperature < result.lowestTemperature) result.lowestTemperature = temperature;
    if (round == 0 || temperature > result.highestTemperature) result.highestTemperature = temperature;
    ++result.rounds;
  }
  Disconnect(result.slot);
}

template <typename Number>
std::optional<Number> parse(std::string_view text) {
  Number value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string_view> arguments(argv + 1, argv + argc);
  unsigned rounds = kDefaultRounds;
  if (arguments.size() >= 2 && arguments[0] == "--rounds") {
    const auto parsed = parse<unsigned>(arguments[1]);
    if (!parsed || *parsed == 0) {
      std::cerr << "--rounds takes a number above 0\n";
      return kExitUsage;
    }
    rounds = *parsed;
    arguments.erase(arguments.begin(), arguments.begin() + 2);
  }
  if (arguments.empty() || arguments.size() > kMaxBoards) {
    std::cerr << "usage: bravik_poll_boards [--rounds N] PORT...   (1 to " << kMaxBoards << " boards)\n";
    return kExitUsage;
  }
  std::vector<BoardResult> results(arguments.size());
  for (std::size_t index = 0; index < arguments.size(); ++index) {
    const auto port = parse<std::uint16_t>(arguments[index]);
    if (!port || *port == 0) {
      std::cerr << "not a TCP port: " << arguments[index] << '\n';
      return kExitUsage;
    }
    results[index].port = *port;
    results[index].slot = static_cast<std::uint16_t>(index);
  }

  {
    std::vector<std::jthread> threads;
    threads.reserve(results.size());
    for (BoardResult& result : results) threads.emplace_back(pollBoard, std::ref(result), rounds);
  }  // every thread has ended here

  int status = 0;
  for (const BoardResult& result : results) {
    std::ostringstream line;
    line << "Board " << kAddress << ':' << result.port << " (slot " << result.slot << "): ";
    if (result.failure.empty()) {
      char values[96];
      std::snprintf(values, sizeof values, "%u rounds, VCC %.3f V, temperature %.0f to %.0f", result.rounds, result.vcc,
                    result.lowestTemperature, result.highestTemperature);
      line << values;
    } else {
      line << result.failure << " after " << result.rounds << " rounds";
      status = kExitFailure;
    }
    std::cout << line.str() << '\n';
  }
  if (status == 0) std::cout << "All " << results.size() << " boards polled\n";
  return status;
}
