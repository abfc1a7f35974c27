// What a reader reads after the lower memory, decided from the lower memory alone (bytes 0-127:
// the identifier, the paging bit, SFF-8472's diagnostics bit), for BravikModule_PlanRead and the
// reader.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "module_kind.h"

namespace bravik::module {

// How a paged memory selects an upper page: SFF-8636 by byte 127 alone, CMIS by byte 126 (bank)
// and byte 127 (page).
enum class PageSelect : std::uint8_t { none, page, bankAndPage };

struct ReadPlan {
  Standard standard;
  PageSelect select;                    // none for SFF-8472 and flat memories
  std::span<const std::uint8_t> pages;  // upper pages after 00h, in image order
  bool diagnostics;                     // SFF-8472: device 0xA2 follows
};

inline constexpr std::size_t kPlanInputSize = 128;

// Needs at least the first 128 bytes; nullopt for an identifier the decoder does not know.
std::optional<ReadPlan> planOf(std::span<const std::uint8_t> lowerMemory);

}  // namespace bravik::module
