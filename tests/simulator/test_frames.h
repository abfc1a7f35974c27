// Request frames built by hand from the wire layout, as a client puts them together, with
// optional leftovers in the bytes that a frame does not define.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "bravik_protocol/board_protocol.h"

namespace bravik::board::test {

using Bytes = std::vector<std::uint8_t>;
using Frame = bravik::protocol::RequestBytes;

struct CallerBytes {
  std::uint8_t header = 0;
  std::uint8_t prefix = 0;
  std::uint8_t opening = 1;
  std::uint8_t closing = 1;
};

// Every byte set to a pattern that no frame field expects, standing for earlier frames.
[[nodiscard]] Frame leftovers();

[[nodiscard]] Frame registerRead(std::uint8_t bank, std::uint16_t reg, const Frame& base = {});
[[nodiscard]] Frame registerWrite(std::uint8_t bank, std::uint16_t reg, std::uint16_t word, const Frame& base = {});
[[nodiscard]] Frame i2cRead(const CallerBytes& caller, std::uint8_t count, const Frame& base = {});
[[nodiscard]] Frame i2cWrite(const CallerBytes& caller, std::span<const std::uint8_t> data, const Frame& base = {});

// The word of a register reply: bytes 1 (low) and 2 (high).
[[nodiscard]] std::uint16_t replyWord(const Bytes& reply);

[[nodiscard]] Bytes bytesOf(std::string_view text);

}  // namespace bravik::board::test
