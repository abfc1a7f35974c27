// A request frame decoded into what it asks for.
#pragma once

#include <cstdint>
#include <span>
#include <variant>

#include "wire/wire_format.h"

namespace bravik::board {

struct RegisterRequest {
  bool write = false;
  std::uint8_t bank = 0;
  std::uint16_t reg = 0;
  std::uint16_t word = 0;  // the data word of a write
};

struct I2cRequest {
  bool read = false;
  std::uint8_t count = 0;       // byte 3
  std::uint8_t countAgain = 0;  // byte 7, logged only
  std::uint8_t header = 0;
  std::uint8_t opening = 0;
  std::uint8_t closing = 0;
  std::uint8_t prefix = 0;
  std::span<const std::uint8_t> data;  // a write's data, inside the request bytes
};

// Any other first byte: still answered, so that the client is never left waiting.
struct UnknownRequest {
  std::uint8_t kind = 0;
};

using Request = std::variant<RegisterRequest, I2cRequest, UnknownRequest>;

// The result refers into `bytes` (a write's data) and lives no longer than they do.
[[nodiscard]] Request decodeRequest(const wire::RequestBytes& bytes);

}  // namespace bravik::board
