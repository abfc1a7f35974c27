// What a request frame must hold where the interface fixes its bytes, and how many reply bytes
// the library needs for it. Built from the header's description of the frames alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "hostile_board/hostile_board.h"

namespace bravik::fuzz {

using FixedBytes = std::vector<std::pair<std::size_t, std::uint8_t>>;  // offset, value

// The size keys of ExpectedRequest.
inline constexpr std::size_t kRegisterReadKey = 0;
inline constexpr std::size_t kRegisterWriteKey = 1;
inline constexpr std::size_t kI2cReadKeys = 2;                    // + the count, 0 to 255
inline constexpr std::size_t kI2cWriteKeys = kI2cReadKeys + 256;  // + the count, 1 to 64

struct ExpectedRequest {
  FixedBytes fixedBytes;
  std::size_t needed = 0;
  // The whole reply of a board whose replies have the size their frame gives: 3 bytes for a
  // register frame, the count (at least 1) for an I2C frame.
  std::size_t wholeSize = 0;
  // Frames that would do as well, where the interface leaves an order open.
  std::vector<FixedBytes> alternatives;
  // What decides the reply's size on a board of fixed sizes: the frame's kind and, for an I2C
  // frame, its count. One number per kind and count.
  std::size_t sizeKey = 0;

  [[nodiscard]] bool matches(const RequestBytes& frame) const;
};

ExpectedRequest registerRead(std::uint16_t bank, std::uint16_t reg);
ExpectedRequest registerWrite(std::uint16_t bank, std::uint16_t reg, std::uint16_t word);

struct I2cBytes {
  std::uint8_t prefix;
  std::uint8_t header;
  std::uint8_t opening;
  std::uint8_t closing;
};

ExpectedRequest i2cRead(const I2cBytes& bytes, std::uint8_t count);
ExpectedRequest i2cWriteSegment(const I2cBytes& bytes, std::span<const std::uint8_t> data);

// The register number (low eleven bits of the address word) that a register frame names.
[[nodiscard]] std::uint16_t registerNamed(const RequestBytes& frame);

// The register word of a read reply: bytes 1 (low) and 2 (high).
[[nodiscard]] std::uint16_t replyWord(const Bytes& reply);

}  // namespace bravik::fuzz
