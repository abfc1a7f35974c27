// Readable descriptions of requests and replies for the frame log.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "request.h"

namespace bravik::board {

// For example "register read bank 0 reg 39" or "i2c read device 0xA0 prefix 0x00 count 16 ...".
[[nodiscard]] std::string describeRequest(const Request& request);

// For example "2 bytes 00 FF"; long runs show their first bytes only.
[[nodiscard]] std::string describeBytes(std::span<const std::uint8_t> bytes);

// For example "3 bytes F0 1C 0D (word 0x0D1C)"; long replies show their first bytes only.
[[nodiscard]] std::string describeReply(const Request& request, std::span<const std::uint8_t> reply);

}  // namespace bravik::board
