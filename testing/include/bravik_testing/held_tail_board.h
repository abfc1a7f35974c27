// A board that holds back the last byte of every reply until the board's next request arrives or
// 10 ms have passed, as a slow stack that sends a reply's tail with its next segment does (but
// sends the first reply of each kind and count on a connection whole: the library learns the
// size from it, and a tail that a busy machine delays past the settle would teach it a short
// one, which no library can tell), and the stress program that runs threads of mixed calls against it, each thread on a
// slot of its own. The board keeps each connection's registers and I2C bytes, so every value read back must be the one
// that its thread wrote; register replies are 3 bytes, I2C replies as long as their count.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace bravik::test {

class HeldTailBoard {
 public:
  HeldTailBoard();   // listens on 127.0.0.1 at a port the system picks, served by a thread of its own
  ~HeldTailBoard();  // stops serving and closes every connection
  HeldTailBoard(const HeldTailBoard&) = delete;
  HeldTailBoard& operator=(const HeldTailBoard&) = delete;

  [[nodiscard]] std::uint16_t port() const noexcept;

 private:
  struct Server;
  std::unique_ptr<Server> server_;
};

struct StressRun {
  std::size_t threads = 8;
  std::size_t callsPerThread = 120;
  std::uint16_t firstSlot = 200;  // the threads use this slot and the ones after it
  // A call that takes longer than this counts as stalled; the run then ends as soon as every
  // thread that is not stalled has finished, without waiting for the stalled ones.
  std::chrono::milliseconds stallBound{30000};
};

struct StressResult {
  std::size_t calls = 0;
  std::size_t failed = 0;   // calls that returned 0
  std::size_t wrong = 0;    // calls that returned 1 with a value that is not the board's
  std::size_t stalled = 0;  // threads whose call outlasted the stall bound
  std::chrono::nanoseconds longestCall{};
  std::chrono::nanoseconds elapsed{};  // the whole run, all threads together
};

// Runs the threads against the board on `port`: connects each slot, makes the calls, disconnects.
// A stalled thread is left behind detached (the process is to end soon after).
[[nodiscard]] StressResult runHeldTailStress(std::uint16_t port, const StressRun& run);

}  // namespace bravik::test
