// The requests and reply sizes that the benchmarks' own clients and boards use, from the tests'
// description of the wire format.
#pragma once

#include <cstddef>
#include <cstdint>

#include "bravik_testing/protocol.h"

namespace bravik::bench {

using test::protocol::replySizeFor;
using test::protocol::RequestBytes;

// The longest reply: an I2C read of 255 bytes.
inline constexpr std::size_t kLongestReply = test::protocol::kLongestTransfer;
inline constexpr std::size_t kRegisterReadReplySize = test::protocol::kReadReplyBytes;

// A register read request for `reg` of bank 0, as the library builds it.
[[nodiscard]] constexpr RequestBytes registerReadRequest(std::uint16_t reg) noexcept {
  namespace protocol = test::protocol;
  RequestBytes request{};
  request[protocol::kCommandOffset] = protocol::kRegisterCommand;
  protocol::putWord(request, protocol::kAddressWordOffset, protocol::addressWord(false, 0, reg));
  return request;
}

}  // namespace bravik::bench
