// Register reads under Wine through every candidate wait scheme and through Bravik.dll, against
// raw blocking Winsock on the same board, measured side by side: every round runs one batch of
// each contender back to back, the first contender changing from round to round. Prints a
// Markdown table of the median per-round time of each and its rate relative to raw (the median
// of the per-round ratios raw time / contender time).
#include <Bravik.h>
#include <winsock2.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "library/slot_connection.h"
#include "support/boards.h"
#include "support/measuring.h"
#include "support/raw_client.h"
#include "wait_schemes/wait_scheme_clients.h"

namespace bravik::bench {
namespace {

constexpr std::uint16_t kSlot = 0;

struct Contender {
  std::string name;
  std::function<bool()> read;
};

struct WaitSchemesSize {
  std::size_t rounds;
  std::size_t readsPerBatch;
};

// `boardPort` names a board on 127.0.0.1 outside the program; 0 serves one in the program.
int run(const WaitSchemesSize size, std::uint16_t boardPort) {
  WSADATA data;
  if (::WSAStartup(MAKEWORD(2, 2), &data) != 0) return 1;
  std::optional<LoopbackBoard> ownBoard;
  if (boardPort == 0) boardPort = ownBoard.emplace().port();
  const RequestBytes request = registerReadRequest(kMeasuredRegister);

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
      {Wait::overlapped, Drain::folded},
  };
  for (const Scheme scheme : schemes) {
    clients.push_back(std::make_unique<SchemeClient>(scheme, boardPort));
    SchemeClient* client = clients.back().get();
    contenders.push_back(
        {nameOf(scheme), [client, &request] { return client->exchange(request, kRegisterReadReplySize); }});
  }
  if (!common::connectSlot(kSlot, kLoopbackText, boardPort)) return 1;
  contenders.push_back({"Bravik.dll AccessBoardRegister", [] { return readMeasuredRegister(kSlot); }});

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

  const auto rateOf = [&](std::size_t c) {
    std::vector<double> rates;
    for (std::size_t round = 0; round < size.rounds; ++round) rates.push_back(seconds[0][round] / seconds[c][round]);
    return median(rates);
  };
  const auto microsOf = [&](std::size_t c) {
    std::vector<double> micros;
    for (const double batchSeconds : seconds[c])
      micros.push_back(batchSeconds * 1e6 / static_cast<double>(size.readsPerBatch));
    return median(micros);
  };
  const std::size_t library = contenders.size() - 1;
  std::printf("### Board: %s\n\n", ownBoard ? "plain blocking Winsock in the same Wine process, a thread per connection"
                                            : "the simulator `bravik-board`, a native Linux process");
  std::printf("%zu rounds of %zu reads per contender.\n\n", size.rounds, size.readsPerBatch);
  std::printf("| Contender | µs per read | Rate / raw |\n|---|---:|---:|\n");
  for (std::size_t c = 0; c < contenders.size(); ++c) {
    const char* mark = c == library ? "**" : "";
    std::printf("| %s | %.1f | %s%.3f%s |\n", contenders[c].name.c_str(), microsOf(c), mark, rateOf(c), mark);
  }
  constexpr double kTarget = 0.65;
  const char* verdict =
      size.rounds < 10 ? "not judged (smoke run)" : (rateOf(library) >= kTarget ? "met" : "**not met**");
  std::printf("\nTarget: Bravik.dll at least %.2f of raw; measured %.3f: %s.\n", kTarget, rateOf(library), verdict);
  return 0;
}

}  // namespace
}  // namespace bravik::bench

// bravik_wait_schemes [--smoke] [--port N]: a few rounds only; a board already listening on port N.
int main(int argc, char** argv) {
  bool smoke = false;
  unsigned long port = 0;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--smoke") == 0) {
      smoke = true;
    } else if (std::strcmp(argv[i], "--port") == 0 && i + 1 < argc) {
      port = std::strtoul(argv[++i], nullptr, 10);
    } else {
      port = 0x10000;
    }
  }
  if (port > 0xFFFF) {
    std::fprintf(stderr, "usage: bravik_wait_schemes [--smoke] [--port N]\n");
    return 2;
  }
  return bravik::bench::run(smoke ? bravik::bench::WaitSchemesSize{3, 10} : bravik::bench::WaitSchemesSize{200, 100},
                            static_cast<std::uint16_t>(port));
}
