// Register reads under Wine through every candidate wait scheme and through Bravik.dll, against
// raw blocking Winsock on the same board, measured side by side: every round runs one batch of
// each contender back to back, the first contender changing from round to round. Prints a
// Markdown section with the median per-round time of each and its rate relative to raw.
#include <Bravik.h>
#include <winsock2.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/statistics.h"
#include "support/wire_format.h"
#include "wait_schemes/loopback_board.h"
#include "wait_schemes/wait_scheme_clients.h"

namespace bravik::bench {
namespace {

constexpr std::uint16_t kSlot = 0;
constexpr std::uint16_t kRegister = 16;

struct Contender {
  std::string name;
  std::function<bool()> read;
};

struct RunSize {
  std::size_t rounds;
  std::size_t readsPerBatch;
};

int run(const RunSize size) {
  WSADATA data;
  if (::WSAStartup(MAKEWORD(2, 2), &data) != 0) return 1;
  const LoopbackBoard board;
  const RequestBytes request = registerReadRequest(kRegister);

  std::vector<Contender> contenders;
  std::vector<std::unique_ptr<SchemeClient>> clients;
  const Scheme schemes[] = {
      {Wait::raw, Drain::none},
      {Wait::select, Drain::receive},
      {Wait::select, Drain::none},
      {Wait::poll, Drain::none},
      {Wait::overlapped, Drain::none},
      {Wait::socketTimeout, Drain::none},
      {Wait::overlapped, Drain::pendingCount},
      {Wait::socketTimeout, Drain::pendingCount},
  };
  for (const Scheme scheme : schemes) {
    clients.push_back(std::make_unique<SchemeClient>(scheme, board.port()));
    SchemeClient* client = clients.back().get();
    contenders.push_back({nameOf(scheme), [client, &request] { return client->exchange(request, kRegisterReadReplySize); }});
  }
  if (Connect(kSlot, "127.0.0.1", board.port()) != 1) return 1;
  contenders.push_back({"Bravik.dll AccessBoardRegister", [] {
                          std::uint16_t word = 0;
                          return AccessBoardRegister(kSlot, 0, 0, kRegister, &word) == 1;
                        }});

  const auto batch = [&](const Contender& contender) {
    bool ok = true;
    for (std::size_t read = 0; read < size.readsPerBatch; ++read) ok = contender.read() && ok;
    return ok;
  };
  for (const Contender& contender : contenders) {
    if (!batch(contender)) {
      std::fprintf(stderr, "warm-up failed: %s\n", contender.name.c_str());
      return 1;
    }
  }
  std::vector<std::vector<double>> seconds(contenders.size());
  for (std::size_t round = 0; round < size.rounds; ++round) {
    for (std::size_t turn = 0; turn < contenders.size(); ++turn) {
      const std::size_t c = (round + turn) % contenders.size();
      const auto start = Clock::now();
      if (!batch(contenders[c])) {
        std::fprintf(stderr, "a read failed: %s\n", contenders[c].name.c_str());
        return 1;
      }
      seconds[c].push_back(std::chrono::duration<double>(Clock::now() - start).count());
    }
  }
  Disconnect(kSlot);

  std::printf("## Wait schemes under Wine\n\n");
  std::printf("Register reads (3-byte replies) on one board, %zu rounds of %zu reads per contender; the rate\n",
              size.rounds, size.readsPerBatch);
  std::printf("relative to raw is the median of the per-round ratios raw time / contender time.\n\n");
  std::printf("| Contender | µs per read | Rate / raw |\n|---|---:|---:|\n");
  for (std::size_t c = 0; c < contenders.size(); ++c) {
    std::vector<double> micros;
    std::vector<double> rates;
    for (std::size_t round = 0; round < size.rounds; ++round) {
      micros.push_back(seconds[c][round] * 1e6 / static_cast<double>(size.readsPerBatch));
      rates.push_back(seconds[0][round] / seconds[c][round]);
    }
    std::printf("| %s | %.1f | %.3f |\n", contenders[c].name.c_str(), median(micros), median(rates));
  }
  return 0;
}

}  // namespace
}  // namespace bravik::bench

int main(int argc, char** argv) {
  const bool smoke = argc > 1 && std::strcmp(argv[1], "--smoke") == 0;
  return bravik::bench::run(smoke ? bravik::bench::RunSize{3, 10} : bravik::bench::RunSize{200, 100});
}
