// An in-process hostile board that answers each request frame as the fuzzer's reply plans say and
// reports what it received, what it sent and whether it sent it while the library was surely
// still waiting, so that the fuzzer can hold the library's results against it. Two boards keep
// this interface: hostile_board_memory.cpp, on the library's in-memory sockets and simulated
// clock, and hostile_board_sockets.cpp, a loopback listener on 127.0.0.1 served by a thread of
// its own, which keeps the in-memory one honest.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "hostile_board/reply_plan.h"
#include "platform/socket_platform.h"
#include "bravik_protocol/board_protocol.h"

namespace bravik::fuzz {

inline constexpr std::size_t kRequestSize = protocol::kRequestFrameSize;
using protocol::RequestBytes;

// One request frame that arrived during a call, and the board's answer to it.
struct ExchangeRecord {
  RequestBytes frame{};
  Bytes sent;                        // every reply byte that went out for it, in order
  std::size_t sentWhileCallRan = 0;  // how many of them went out before the call returned
  bool completeInTime = false;       // its needed bytes went out while the library surely still waited
  bool onlyInTime = true;            // none of its bytes went out later than that
};

struct CallRecord {
  std::vector<ExchangeRecord> exchanges;  // in arrival order
  std::size_t strayFrames = 0;            // frames that arrived while no call was being served
  bool closed = false;                    // the board closed the connection during the call
  bool reset = false;                     // ... by a reset
  std::uint64_t bytesSentOnLink = 0;      // reply bytes sent on the current connection since it opened
};

// Failures of the library's own socket calls during one call, which only a board that carries the
// library's sockets can bring about.
struct SocketFaults {
  bool noSocket = false;                  // no socket can be created
  bool bindFails = false;                 // the bind fails
  bool prepareFails = false;              // the connected socket cannot be prepared for exchanges
  bool closeFails = false;                // the close reports an error
  std::chrono::milliseconds handshake{};  // how long a connection attempt takes
  std::size_t sendLimit = 0;              // the most bytes one send moves; 0 for any
  // The board reads nothing for this long from the call's start: the library's send path is full.
  std::chrono::milliseconds sendStall{};
};

struct CallPlan {
  std::vector<ReplyPlan> replies;  // one for each request frame the call is expected to send
  bool opensLink = false;          // the call is expected to connect to the board
  SocketFaults faults;             // only when the board injectsFaults()
};

class HostileBoard {
 public:
  HostileBoard();
  ~HostileBoard();
  HostileBoard(const HostileBoard&) = delete;
  HostileBoard& operator=(const HostileBoard&) = delete;

  [[nodiscard]] std::uint16_t port() const noexcept;
  // A loopback port that is bound but not listening: a connection to it is refused.
  [[nodiscard]] std::uint16_t refusingPort() const noexcept;

  // Whether the board can make the library's socket calls fail (CallPlan::faults).
  [[nodiscard]] bool injectsFaults() const noexcept;

  // Waits (bounded) until `count` reply bytes in all have reached the library's socket since it
  // connected; false when they did not.
  [[nodiscard]] bool repliesReachedLibrary(platform::Socket socket, std::uint64_t count) const;

  // Runs `call` on the calling thread while the board answers by `plan`; returns once every
  // request of the call has been seen and every reply byte, held-back ones included, is out.
  CallRecord serve(CallPlan plan, const std::function<void()>& call);

 private:
  class Server;
  std::unique_ptr<Server> server_;
};

}  // namespace bravik::fuzz
