// The module's memories as the board's I2C bus reaches them: reads and one-byte writes at an
// offset of a device, and the page selection of a paged memory. A failure is thrown as a
// BusFailure carrying its one-line text; the reading functions turn it into their error result.
#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace bravik::module {

class BusFailure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// How a memory selects its upper pages: SFF-8636 by the page byte alone, CMIS by the bank byte
// and then the page byte.
enum class PageScheme { pageByte, bankAndPageByte };

inline constexpr std::uint8_t kBankSelectOffset = 126;
inline constexpr std::uint8_t kPageSelectOffset = 127;
inline constexpr std::uint8_t kUpperPageOffset = 128;
inline constexpr std::size_t kHalfPageSize = 128;
inline constexpr std::size_t kMemorySize = 256;

// "0xA0"
[[nodiscard]] std::string byteText(std::uint8_t value);

class ModuleBus {
 public:
  explicit ModuleBus(std::uint16_t slot) : slot_(slot) {}

  // `into.size()` bytes (1 to 255) from `offset` of `device`, in one frame.
  void read(std::uint8_t device, std::uint8_t offset, std::span<std::uint8_t> into) const;
  [[nodiscard]] std::vector<std::uint8_t> read(std::uint8_t device, std::uint8_t offset, std::size_t count) const;
  void writeByte(std::uint8_t device, std::uint8_t offset, std::uint8_t value) const;

  // Selects `page` (and bank 0 for CMIS) without reading the selection back.
  void writePageSelect(std::uint8_t device, PageScheme scheme, std::uint8_t page) const;
  // Selects `page` and reads the selection back: throws "page select did not take" when the
  // memory holds something else.
  void selectPage(std::uint8_t device, PageScheme scheme, std::uint8_t page) const;
  // Throws "page select did not take" unless the select bytes (bank at 126, page at 127 of a
  // lower page read) say bank 0 and `page`.
  static void checkSelection(std::uint8_t device, PageScheme scheme, std::uint8_t page, std::uint8_t bank,
                             std::uint8_t pageRead);

 private:
  std::uint16_t slot_;
};

}  // namespace bravik::module
