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
      {Wait::overlapped, Drain::folded},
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

  const auto rateOf = [&](std::size_t c) {
    std::vector<double> rates;
    for (std::size_t round = 0; round < size.rounds; ++round) rates.push_back(seconds[0][round] / seconds[c][round]);
    return median(rates);
  };
  const auto microsOf = [&](std::size_t c) {
    std::vector<double> micros;
    for (const double batchSeconds : seconds[c]) micros.push_back(batchSeconds * 1e6 / static_cast<double>(size.readsPerBatch));
    return median(micros);
  };
  const std::size_t library = contenders.size() - 1;
  std::printf("## Register reads under Wine: wait schemes against raw Winsock\n\n");
  std::printf("`bravik_wait_schemes` (Windows build, run under Wine): register reads on one board (plain blocking\n");
  std::printf("Winsock, a thread per connection, in the same process), %zu rounds of %zu reads per contender, each\n",
              size.rounds, size.readsPerBatch);
  std::printf("contender on its own connection. Rate = median of the per-round ratios raw time / contender time.\n");
  std::printf("Every scheme but raw keeps a 3 s deadline per exchange.\n\n");
  std::printf("| Contender | µs per read | Rate / raw |\n|---|---:|---:|\n");
  for (std::size_t c = 0; c < contenders.size(); ++c) {
    std::printf("| %s | %.1f | %s%.3f%s |\n", contenders[c].name.c_str(), microsOf(c), c == library ? "**" : "", rateOf(c),
                c == library ? "**" : "");
  }
  constexpr double kTarget = 0.65;
  std::printf("\nTarget: Bravik.dll at least %.2f of raw; measured %.3f: %s.\n\n", kTarget, rateOf(library),
              size.rounds < 10 ? "not judged (smoke run)" : (rateOf(library) >= kTarget ? "met" : "**not met**"));
  std::printf(
      "\"non-blocking + select, drain recv\" is the scheme Bravik.dll used before this one.\n\n"
      "Bravik.dll posts the reply's overlapped `WSARecv` before the request goes out and waits for it on an\n"
      "event (one of a pool, made once) until the deadline; past it, `CancelIoEx` ends the receive and its\n"
      "end is awaited, which leaves the socket usable, so a slot whose board missed a reply goes on. A post\n"
      "that completes at once found bytes that were waiting (a late reply, a surplus), which are thrown away\n"
      "and the receive posted again: the drain costs nothing when nothing is waiting. Under Wine nearly every\n"
      "Winsock call is a round trip to the Wine server, so the count of calls decides: a select() and a drain\n"
      "recv of their own cost the previous scheme a third or more of raw's rate, while the posted receive and\n"
      "its event wait cost about what a blocking recv does. `SO_RCVTIMEO` is as fast, but\n"
      "Microsoft documents a socket whose receive timed out as indeterminate, so every time-out would have to\n"
      "cost the connection; `WSAPoll` costs what select() does; a `FIONREAD` before each request costs a call.\n");
  return 0;
}

}  // namespace
}  // namespace bravik::bench

int main(int argc, char** argv) {
  const bool smoke = argc > 1 && std::strcmp(argv[1], "--smoke") == 0;
  return bravik::bench::run(smoke ? bravik::bench::RunSize{3, 10} : bravik::bench::RunSize{200, 100});
}
