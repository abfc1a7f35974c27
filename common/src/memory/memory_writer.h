// Writes the fields of a module's management memory at the byte addresses the standards give
// them (0-127 the lower memory, 128-255 an upper page): words big-endian, text ASCII padded with
// spaces, a checksum the low 8 bits of the sum of the bytes it covers. The simulator's modules
// and the tests' module images are written with it.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <stdexcept>
#include <string_view>

namespace bravik::common {

class MemoryWriter {
 public:
  // The bytes of `memory` from `offset` on, the first of them at address `firstAddress`. The
  // writer keeps a view: `memory` must outlive it and keep its size.
  MemoryWriter(std::span<std::uint8_t> memory, std::size_t offset, std::size_t firstAddress)
      : region_(memory.subspan(offset)), firstAddress_(firstAddress) {}

  // Throws std::out_of_range for an address outside the region.
  std::uint8_t& operator[](std::size_t address) {
    if (address < firstAddress_ || address - firstAddress_ >= region_.size()) {
      throw std::out_of_range("address outside the memory being written");
    }
    return region_[address - firstAddress_];
  }

  void byte(std::size_t address, std::uint8_t value) { (*this)[address] = value; }

  void bytes(std::size_t address, std::initializer_list<std::uint8_t> values) {
    for (const std::uint8_t value : values) (*this)[address++] = value;
  }

  void word(std::size_t address, std::uint16_t value) {
    (*this)[address] = static_cast<std::uint8_t>(value >> 8U);
    (*this)[address + 1] = static_cast<std::uint8_t>(value & 0xFFU);
  }

  void words(std::size_t address, std::initializer_list<std::uint16_t> values) {
    for (const std::uint16_t value : values) {
      word(address, value);
      address += 2;
    }
  }

  void signedWord(std::size_t address, std::int16_t value) { word(address, std::bit_cast<std::uint16_t>(value)); }

  // IEEE 754 single precision, big-endian.
  void single(std::size_t address, float value) {
    const auto bits = std::bit_cast<std::uint32_t>(value);
    word(address, static_cast<std::uint16_t>(bits >> 16U));
    word(address + 2, static_cast<std::uint16_t>(bits & 0xFFFFU));
  }

  // `length` bytes, padded with spaces; throws std::invalid_argument for a longer text.
  void text(std::size_t address, std::string_view value, std::size_t length) {
    if (value.size() > length) throw std::invalid_argument("text longer than its field");
    for (std::size_t index = 0; index < length; ++index) {
      (*this)[address + index] = static_cast<std::uint8_t>(index < value.size() ? value[index] : ' ');
    }
  }

  // The sum of bytes first..last into byte `checksumAddress`.
  void checksum(std::size_t first, std::size_t last, std::size_t checksumAddress) {
    unsigned sum = 0;
    for (std::size_t address = first; address <= last; ++address) sum += (*this)[address];
    (*this)[checksumAddress] = static_cast<std::uint8_t>(sum & 0xFFU);
  }

 private:
  std::span<std::uint8_t> region_;
  std::size_t firstAddress_;
};

}  // namespace bravik::common
