// Fuzzes every exported function against a hostile board whose reply bytes, reply lengths, cuts
// into pieces, pauses, late bytes and closes all come from the fuzzer's input. Built twice: on the
// library's in-memory sockets, where the board can also make the library's own socket calls fail
// and a wait costs no real time, and on loopback sockets, with the reply wait shortened so that a
// silent board costs milliseconds. Oracles check results against what the board really sent.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>

#include "hostile_board/hostile_board.h"
#include "hostile_board/play.h"
#include "hostile_board/timing.h"
#include "link/exchange.h"

namespace {

bravik::fuzz::HostileBoard& theBoard() {
  static bravik::fuzz::HostileBoard board;
  return board;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  // Applies to the connections opened from now on: every input opens its own.
  bravik::link::setReplyWaitForTesting(bravik::fuzz::kReplyWait);
  (void)theBoard();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  bravik::fuzz::playSession(input, theBoard());
  return 0;
}
