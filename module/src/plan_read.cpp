// BravikModule_PlanRead: the upper pages that follow the first 256 bytes in the image.
#include <algorithm>
#include <array>
#include <cstddef>
#include <span>

#include "BravikModule.h"
#include "module_kind.h"

namespace {

constexpr std::array<std::uint8_t, 3> kSff8636Pages{0x01, 0x02, 0x03};
constexpr std::array<std::uint8_t, 4> kCmisPages{0x01, 0x02, 0x10, 0x11};

}  // namespace

extern "C" BRAVIK_MODULE_API int32_t BravikModule_PlanRead(const uint8_t* firstBytes, uint32_t length, uint8_t* pages,
                                                           uint32_t capacity, uint8_t* readDiagnostics) {
  using namespace bravik::module;
  if (firstBytes == nullptr || readDiagnostics == nullptr || length < kFirstBytes) return -1;
  if (pages == nullptr && capacity > 0) return -1;
  const auto kind = moduleKindOf(firstBytes[0]);
  if (!kind) return -1;

  std::span<const std::uint8_t> planned;
  bool diagnostics = false;
  switch (kind->standard) {
    case Standard::sff8472: diagnostics = ((firstBytes[92] >> kSff8472DiagnosticsBit) & 1U) != 0; break;
    case Standard::sff8636:
      if (((firstBytes[2] >> kSff8636FlatMemoryBit) & 1U) == 0) planned = kSff8636Pages;
      break;
    case Standard::cmis:
      if (((firstBytes[2] >> kCmisFlatMemoryBit) & 1U) == 0) planned = kCmisPages;
      break;
  }
  if (planned.size() > capacity) return -1;
  if (pages != nullptr) std::copy(planned.begin(), planned.end(), pages);
  *readDiagnostics = diagnostics ? 1 : 0;
  return static_cast<int32_t>(planned.size());
}
