// The ways a Winsock client can keep a request-reply exchange within a deadline, each on its
// own connection to the board, against raw blocking send and recv. Every scheme gives up at the
// reply wait as the library does; on the bench board none ever has to.
#pragma once

#include <winsock2.h>

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "support/measuring.h"
#include "support/raw_client.h"

namespace bravik::bench {

// How the bytes a board sent before the request (a late reply, a surplus) are thrown away.
enum class Drain : std::uint8_t {
  none,          // not at all: the floor of a scheme
  receive,       // a non-blocking recv before every request, as the library does on POSIX
  pendingCount,  // FIONREAD before every request, and a recv only when it counts bytes
  folded,        // overlapped only: the reply's receive is posted before the request, and a post
                 // that completes at once found old bytes, which are thrown away
};

// How the reply is waited for.
enum class Wait : std::uint8_t {
  raw,            // a blocking recv without any bound
  select,         // non-blocking socket, select() for readability, then recv
  poll,           // non-blocking socket, WSAPoll for readability, then recv
  overlapped,     // WSARecv with an event, WaitForSingleObject until the deadline, CancelIoEx past it
  socketTimeout,  // blocking recv bounded by SO_RCVTIMEO
};

struct Scheme {
  Wait wait;
  Drain drain;
};

[[nodiscard]] std::string nameOf(Scheme scheme);

class SchemeClient {
 public:
  SchemeClient(Scheme scheme, std::uint16_t port);  // throws std::runtime_error
  ~SchemeClient();
  SchemeClient(const SchemeClient&) = delete;
  SchemeClient& operator=(const SchemeClient&) = delete;

  // One request and its whole reply of `replySize` bytes; false when either failed.
  [[nodiscard]] bool exchange(const RequestBytes& request, std::size_t replySize) noexcept;

 private:
  void drain() noexcept;
  [[nodiscard]] bool send(const RequestBytes& request, Clock::time_point deadline) noexcept;
  [[nodiscard]] int receive(char* buffer, int size, Clock::time_point deadline) noexcept;
  [[nodiscard]] int receiveOverlapped(char* buffer, int size, Clock::time_point deadline) noexcept;
  // Posts an overlapped receive; its count when it completed at once, -2 while it is under way.
  [[nodiscard]] int post(char* buffer, int size) noexcept;
  // Waits for the posted receive until the deadline, cancelling it past that.
  [[nodiscard]] int finish(Clock::time_point deadline) noexcept;

  Scheme scheme_;
  SOCKET socket_;
  HANDLE event_ = nullptr;
  WSAOVERLAPPED overlapped_{};
  std::array<char, 1024> reply_{};
};

}  // namespace bravik::bench
