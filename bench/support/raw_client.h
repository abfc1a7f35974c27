// The floor that the library is measured against: a plain blocking socket (POSIX, or Winsock in
// Windows builds) that sends the 256-byte request in one send() and receives until the reply is
// complete, and nothing more.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "support/wire_format.h"

namespace bravik::bench {

class RawClient {
 public:
  explicit RawClient(std::uint16_t port);  // connects to 127.0.0.1; throws std::system_error
  ~RawClient();
  RawClient(RawClient&& other) noexcept;
  RawClient& operator=(RawClient&&) = delete;
  RawClient(const RawClient&) = delete;
  RawClient& operator=(const RawClient&) = delete;

  // One request and its whole reply of `replySize` bytes; false when either failed.
  [[nodiscard]] bool exchange(const RequestBytes& request, std::size_t replySize) noexcept {
    return send(request) && receive(replySize);
  }

  // One non-blocking receive that throws away whatever is waiting, as the library does before
  // each request: the floor with the library's third system call.
  void discardPending() noexcept;

  // The two halves, for drivers that keep many requests in flight at once.
  [[nodiscard]] bool send(const RequestBytes& request) noexcept;
  [[nodiscard]] bool receive(std::size_t replySize) noexcept;

 private:
  // A POSIX descriptor or a Winsock handle; kNoSocket once moved from.
  static constexpr std::intptr_t kNoSocket = -1;
  std::intptr_t descriptor_;
  std::array<std::uint8_t, kLongestReply> reply_{};
};

}  // namespace bravik::bench
