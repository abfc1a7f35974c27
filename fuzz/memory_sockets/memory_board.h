// The other side of the in-memory sockets (socket_platform_memory.cpp), which the fuzzers' builds
// link in place of the system's: what a library socket meets when it connects to a port, and the
// simulated clock that every wait of the library runs on. A wait costs no real time: it moves the
// calling thread's clock on to the moment the awaited bytes arrive, or to the deadline.
//
// Each thread has a clock of its own, so threads that use different connections each see a
// timeline of their own. A connection is to be used from one thread at a time.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "platform/socket_platform.h"

namespace bravik::platform::memory {

class Listener;

// One connection as its board drives it: what reaches the library's socket, and when.
class Link {
 public:
  explicit Link(Listener& listener) noexcept : listener_(&listener) {}

  // Bytes that reach the library's socket at `at`. Everything reaches it in the order it was
  // scheduled: a piece scheduled for a moment before the one scheduled last arrives with it.
  void deliver(std::span<const std::uint8_t> bytes, Deadline at);
  // The board's end of the stream at `at`: the library reads what came before, then the end.
  void closeAt(Deadline at);
  // A reset at `at`: the library reads what came before, then an error; its sends fail from then on.
  void resetAt(Deadline at);
  // Everything scheduled for later than `at` arrives at `at`.
  void arriveBy(Deadline at);
  // Every send of the library moves at most `most` bytes from now on; 0 lifts the limit.
  void limitSends(std::size_t most);
  // The board reads nothing until `until`: the library's send path is full, and a send before
  // then waits for room until then, or fails at its deadline.
  void stallSendsUntil(Deadline until);

  enum class Kind : std::uint8_t { data, end, reset };
  struct Arrival {
    Deadline at;
    Kind kind;
    std::vector<std::uint8_t> bytes;
  };

 private:
  friend struct LinkAccess;  // the sockets layer's side

  void schedule(Arrival arrival);

  std::mutex lock_;
  std::deque<Arrival> arrivals_;  // in order of arrival
  Deadline lastScheduled_{};
  std::size_t sendLimit_ = 0;
  Deadline sendsStalledUntil_{};
  std::optional<Deadline> resetAt_;  // from then on, sends fail
  bool resetRead_ = false;           // the library has read the reset: receives read the end
  Listener* listener_;
};

// What a connection to a port is answered with.
struct ConnectAnswer {
  bool accepted = true;                   // false: refused
  std::chrono::milliseconds handshake{};  // how long the attempt takes before it is decided
};

// A board listening on a port. Its functions are called on the thread of the library's call,
// at that thread's simulated time.
class Listener {
 public:
  virtual ~Listener() = default;
  virtual ConnectAnswer connecting() = 0;
  // The connection is established: the library can use it from now on.
  virtual void accepted(const std::shared_ptr<Link>& link) = 0;
  // The library sent these bytes on the link.
  virtual void received(Link& link, std::span<const std::uint8_t> bytes) = 0;
};

// Starts a board listening on `port` (of 127.0.0.1); nullptr stops it. A port that no board
// listens on refuses every connection. A listener outlives every link it accepted.
void listen(std::uint16_t port, Listener* listener);

// Failures of the next socket calls of the calling thread, each taken by the first call of its
// kind: no socket can be created, the bind fails, the preparation for exchanges fails, the close
// reports an error (and releases the socket all the same, as Linux does).
struct Faults {
  bool create = false;
  bool bind = false;
  bool prepare = false;
  bool close = false;
};
void injectFaults(const Faults& faults) noexcept;

// The calling thread's simulated time, as the library reads it.
[[nodiscard]] Deadline simulatedNow() noexcept;

// How often a socket was used that is not open (closed before, or never created): a library
// fault that real sockets could hide, since the system reuses descriptor numbers.
[[nodiscard]] std::uint64_t misuses() noexcept;

// The sockets the library holds open.
[[nodiscard]] std::size_t openSockets() noexcept;

}  // namespace bravik::platform::memory
