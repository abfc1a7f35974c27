#include "model/management_memory.h"

#include <algorithm>

namespace bravik::board {

ManagementMemory::ManagementMemory(PageSelect select) : select_(select) { upper_[key(0, 0)]; }

ManagementMemory::Page& ManagementMemory::upper(std::uint8_t page, std::uint8_t bank) {
  return upper_[key(page, bank)].bytes;
}

bool ManagementMemory::hasPage(std::uint8_t page, std::uint8_t bank) const { return upper_.contains(key(page, bank)); }

bool ManagementMemory::hasBank(std::uint8_t bank) const {
  return std::ranges::any_of(upper_, [bank](const auto& entry) { return entry.first >> 8 == bank; });
}

void ManagementMemory::markComputed(std::size_t first, std::size_t count) {
  for (std::size_t offset = first; offset < first + count && offset < kPageSize; ++offset) lower_.computed.set(offset);
}

void ManagementMemory::markComputed(std::uint8_t page, std::size_t first, std::size_t count) {
  Stored& stored = upper_[key(page, 0)];
  for (std::size_t offset = first; offset < first + count && offset < 2 * kPageSize; ++offset) {
    if (offset >= kPageSize) stored.computed.set(offset - kPageSize);
  }
}

std::uint8_t ManagementMemory::selectedBank() const {
  return select_ == PageSelect::bankAndPage ? lower_.bytes[kBankSelectByte] : 0;
}

std::uint8_t ManagementMemory::selectedPage() const {
  return select_ == PageSelect::none ? 0 : lower_.bytes[kPageSelectByte];
}

std::uint16_t ManagementMemory::selectedKey() const {
  const std::uint16_t wanted = key(selectedPage(), selectedBank());
  return upper_.contains(wanted) ? wanted : key(0, 0);
}

const ManagementMemory::Stored& ManagementMemory::selected() const { return upper_.at(selectedKey()); }

ManagementMemory::Stored& ManagementMemory::selected() { return upper_.at(selectedKey()); }

std::uint8_t ManagementMemory::read(std::uint8_t offset) const {
  if (offset < kPageSize) return lower_.bytes[offset];
  return selected().bytes[offset - kPageSize];
}

void ManagementMemory::write(std::uint8_t offset, std::uint8_t value) {
  if (select_ != PageSelect::none && offset == kPageSelectByte) {
    lower_.bytes[kPageSelectByte] = hasPage(value, selectedBank()) ? value : 0;
    return;
  }
  if (select_ == PageSelect::bankAndPage && offset == kBankSelectByte) {
    lower_.bytes[kBankSelectByte] = hasBank(value) ? value : 0;
    checkSelection();
    return;
  }
  Stored& stored = offset < kPageSize ? lower_ : selected();
  const std::size_t cell = offset % kPageSize;
  if (!stored.computed.test(cell)) stored.bytes[cell] = value;
}

void ManagementMemory::checkSelection() {
  if (select_ == PageSelect::none) return;
  if (select_ == PageSelect::bankAndPage && !hasBank(lower_.bytes[kBankSelectByte])) lower_.bytes[kBankSelectByte] = 0;
  if (!hasPage(lower_.bytes[kPageSelectByte], selectedBank())) lower_.bytes[kPageSelectByte] = 0;
}

}  // namespace bravik::board
