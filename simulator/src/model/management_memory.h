// One device of a pluggable module's management interface as the I2C bus sees it: 256 byte
// addresses, the lower memory at 0-127 and one upper page at 128-255. A paged memory picks that
// page through byte 127 (and a banked one through byte 126 as well); a flat memory has one upper
// page, page 00h, and keeps bytes 126 and 127 as plain bytes.
#pragma once

#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <map>

namespace bravik::board {

inline constexpr std::size_t kPageSize = 128;
inline constexpr std::uint8_t kBankSelectByte = 126;
inline constexpr std::uint8_t kPageSelectByte = 127;
// Pages from 10h on exist once per bank; the pages below are shared by all banks.
inline constexpr std::uint8_t kFirstBankedPage = 0x10;

enum class PageSelect {
  none,         // flat: page 00h only
  page,         // byte 127 selects the upper page
  bankAndPage,  // byte 126 the bank, byte 127 the page
};

class ManagementMemory {
 public:
  using Page = std::array<std::uint8_t, kPageSize>;

  // The lower memory and upper page 00h, all zero.
  explicit ManagementMemory(PageSelect select);

  [[nodiscard]] PageSelect pageSelect() const { return select_; }

  // The lower memory, and an upper page (made, all zero, when it was not there).
  [[nodiscard]] Page& lower() { return lower_.bytes; }
  [[nodiscard]] Page& upper(std::uint8_t page, std::uint8_t bank = 0);
  [[nodiscard]] bool hasPage(std::uint8_t page, std::uint8_t bank = 0) const;

  // Bytes that the module computes itself: host writes leave them as they are. Offsets 0-127
  // in the lower memory, 128-255 in an upper page.
  void markComputed(std::size_t first, std::size_t count);
  void markComputed(std::uint8_t page, std::size_t first, std::size_t count);

  // A byte as the host sees it at `offset`, through the page selected now.
  [[nodiscard]] std::uint8_t read(std::uint8_t offset) const;
  // A write to byte 127 (126) of a paged memory selects a page (bank); one that the memory does
  // not have selects page 00h (bank 0) instead, so that the host sees that it did not take.
  void write(std::uint8_t offset, std::uint8_t value);

  // Sets the select bytes back to a page that exists, after the bytes were loaded from elsewhere.
  void checkSelection();

 private:
  struct Stored {
    Page bytes{};
    std::bitset<kPageSize> computed;
  };

  [[nodiscard]] static std::uint16_t key(std::uint8_t page, std::uint8_t bank) {
    return static_cast<std::uint16_t>((page >= kFirstBankedPage ? bank : 0) << 8 | page);
  }
  [[nodiscard]] bool hasBank(std::uint8_t bank) const;
  [[nodiscard]] std::uint16_t selectedKey() const;  // page 00h when the selection names none
  [[nodiscard]] const Stored& selected() const;
  [[nodiscard]] Stored& selected();
  [[nodiscard]] std::uint8_t selectedBank() const;
  [[nodiscard]] std::uint8_t selectedPage() const;

  PageSelect select_;
  Stored lower_;
  std::map<std::uint16_t, Stored> upper_;  // by bank << 8 | page
};

}  // namespace bravik::board
