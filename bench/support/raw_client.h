// The floor that the library is measured against: a plain blocking socket (POSIX, or Winsock in
// Windows builds) that sends the 256-byte request in one send() and receives until the reply is
// complete, and nothing more. With it, the requests and reply sizes that the benchmarks' own
// clients and boards use, from the tests' description of the wire format.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "bravik_protocol/board_protocol.h"

namespace bravik::bench {

using protocol::replySizeFor;
using protocol::RequestBytes;

inline constexpr const char* kLoopbackText = "127.0.0.1";

// The longest reply: an I2C read of 255 bytes.
inline constexpr std::size_t kLongestReply = protocol::kLongestTransfer;
inline constexpr std::size_t kRegisterReadReplySize = protocol::kReadReplyBytes;

// A register read request for `reg` of bank 0, as the library builds it.
[[nodiscard]] constexpr RequestBytes registerReadRequest(std::uint16_t reg) noexcept {
  RequestBytes request{};
  request[protocol::kCommandOffset] = protocol::kRegisterCommand;
  protocol::putWord(request, protocol::kAddressWordOffset, protocol::addressWord(false, 0, reg));
  return request;
}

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
