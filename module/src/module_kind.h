// Which standard lays out a module's memory, told by its identifier (byte 0, the SFF-8024 codes).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "bravik_module/module_model.h"

namespace bravik::module {

struct ModuleKind {
  Standard standard;
  std::string_view description;  // the form factor, as SFF-8024 names it
  unsigned defaultLaneCount;     // when the memory does not say
};

std::optional<ModuleKind> moduleKindOf(std::uint8_t identifier);

// The three layouts' sizes and the SFF-8636 and CMIS paging bits, shared by the read plan and
// the decoders.
inline constexpr std::size_t kFirstBytes = 256;
inline constexpr std::size_t kUpperPageSize = 128;
inline constexpr std::size_t kDiagnosticsSize = 256;
inline constexpr unsigned kSff8636FlatMemoryBit = 2;   // lower page byte 2
inline constexpr unsigned kCmisFlatMemoryBit = 7;      // lower page byte 2
inline constexpr unsigned kSff8472DiagnosticsBit = 6;  // 0xA0 byte 92

}  // namespace bravik::module
