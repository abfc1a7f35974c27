// One region of a module's memory as the image holds it: a page (or a whole device) with the
// addresses the standards give its bytes, so that decoders read byte 186 of page 00h as 186.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace bravik::module {

class MemoryPage {
 public:
  // `bytes` are the region's bytes; the first of them has the address `firstAddress`.
  MemoryPage(std::span<const std::uint8_t> bytes, std::size_t firstAddress);

  [[nodiscard]] std::uint8_t byte(std::size_t address) const;
  [[nodiscard]] bool bit(std::size_t address, unsigned bitNumber) const;
  // Multi-byte values are big-endian in every one of the standards.
  [[nodiscard]] std::uint16_t word(std::size_t address) const;
  [[nodiscard]] std::int16_t signedWord(std::size_t address) const;
  // An IEEE-754 single-precision number.
  [[nodiscard]] float single(std::size_t address) const;
  // ASCII text of `count` bytes: trailing spaces and NULs removed, any byte that is no printable
  // ASCII character shown as '?', so that the JSON stays plain ASCII.
  [[nodiscard]] std::string text(std::size_t address, std::size_t count) const;
  // The low 8 bits of the sum of the bytes first..last (inclusive) against the byte at
  // `checksumAddress`.
  [[nodiscard]] bool checksumMatches(std::size_t first, std::size_t last, std::size_t checksumAddress) const;

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t firstAddress_;
};

// The region of `size` bytes at `imageOffset` of the image, addressed from `firstAddress`, when
// the image holds all of it; a region cut short is no region.
std::optional<MemoryPage> pageOf(std::span<const std::uint8_t> image, std::size_t imageOffset, std::size_t size,
                                 std::size_t firstAddress);

}  // namespace bravik::module
