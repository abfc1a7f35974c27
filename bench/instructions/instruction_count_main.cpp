// A register-read loop for counting user-space instructions under callgrind: a fixed set-up
// (the bench board, one connection, a warm-up), then exactly --operations register reads by the
// chosen client. Two runs of N and 2N operations differ by the cost of N reads alone.
#include <Bravik.h>
#include <CLI/CLI.hpp>

#include <cstdio>
#include <map>
#include <string>

#include "support/boards.h"
#include "support/measuring.h"
#include "support/raw_client.h"

namespace {

using namespace bravik::bench;

constexpr std::uint16_t kSlot = 0;
constexpr std::size_t kWarmUpOperations = 100;

enum class Client { library, raw };

bool libraryReads(std::size_t operations) {
  bool allSucceeded = true;
  for (std::size_t operation = 0; operation < operations; ++operation) {
    allSucceeded = readMeasuredRegister(kSlot) && allSucceeded;
  }
  return allSucceeded;
}

bool rawReads(RawClient& raw, std::size_t operations) {
  const RequestBytes request = registerReadRequest(kMeasuredRegister);
  bool allSucceeded = true;
  for (std::size_t operation = 0; operation < operations; ++operation) {
    allSucceeded = raw.exchange(request, kRegisterReadReplySize) && allSucceeded;
  }
  return allSucceeded;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Register reads for instruction counting"};
  Client client = Client::library;
  std::size_t operations = 1000;
  const std::map<std::string, Client> clients{{"library", Client::library}, {"raw", Client::raw}};
  app.add_option("--client", client, "library or raw")->transform(CLI::CheckedTransformer(clients))->required();
  app.add_option("--operations", operations, "register reads after the warm-up")->required();
  CLI11_PARSE(app, argc, argv);

  // Both clients' set-up is the same: the board, one library slot, one raw connection.
  const BenchBoard board;
  const ConnectedSlots slot(kSlot, 1, board.port());
  RawClient raw(board.port());
  const bool succeeded = client == Client::library ? libraryReads(kWarmUpOperations) && libraryReads(operations)
                                                   : rawReads(raw, kWarmUpOperations) && rawReads(raw, operations);
  if (!succeeded) {
    std::fputs("a register read failed\n", stderr);
    return 1;
  }
  return 0;
}
