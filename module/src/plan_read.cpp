// The upper pages that follow the first 256 bytes in the image: the reader's plan and
// BravikModule_PlanRead.
#include <algorithm>
#include <array>
#include <cstddef>
#include <span>

#include "BravikModule.h"
#include "module_kind.h"
#include "read_plan.h"

namespace bravik::module {
namespace {

constexpr std::array<std::uint8_t, 3> kSff8636Pages{0x01, 0x02, 0x03};
constexpr std::array<std::uint8_t, 4> kCmisPages{0x01, 0x02, 0x10, 0x11};

bool bitSet(std::uint8_t byte, unsigned bit) { return ((byte >> bit) & 1U) != 0; }

}  // namespace

std::optional<ReadPlan> planOf(std::span<const std::uint8_t> lowerMemory) {
  if (lowerMemory.size() < kPlanInputSize) return std::nullopt;
  const auto kind = moduleKindOf(lowerMemory[0]);
  if (!kind) return std::nullopt;
  switch (kind->standard) {
    case Standard::sff8472:
      return ReadPlan{Standard::sff8472, PageSelect::none, {}, bitSet(lowerMemory[92], kSff8472DiagnosticsBit)};
    case Standard::sff8636:
      if (bitSet(lowerMemory[2], kSff8636FlatMemoryBit))
        return ReadPlan{Standard::sff8636, PageSelect::none, {}, false};
      return ReadPlan{Standard::sff8636, PageSelect::page, kSff8636Pages, false};
    case Standard::cmis:
      if (bitSet(lowerMemory[2], kCmisFlatMemoryBit)) return ReadPlan{Standard::cmis, PageSelect::none, {}, false};
      return ReadPlan{Standard::cmis, PageSelect::bankAndPage, kCmisPages, false};
  }
  return std::nullopt;
}

}  // namespace bravik::module

extern "C" BRAVIK_MODULE_API int32_t BravikModule_PlanRead(const uint8_t* firstBytes, uint32_t length, uint8_t* pages,
                                                           uint32_t capacity, uint8_t* readDiagnostics) {
  using namespace bravik::module;
  if (firstBytes == nullptr || readDiagnostics == nullptr || length < kFirstBytes) return -1;
  if (pages == nullptr && capacity > 0) return -1;
  const auto plan = planOf(std::span(firstBytes, length));
  if (!plan) return -1;
  if (plan->pages.size() > capacity) return -1;
  if (pages != nullptr) std::copy(plan->pages.begin(), plan->pages.end(), pages);
  *readDiagnostics = plan->diagnostics ? 1 : 0;
  return static_cast<int32_t>(plan->pages.size());
}
