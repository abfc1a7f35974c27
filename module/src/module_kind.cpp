#include "module_kind.h"

namespace bravik::module {

std::optional<ModuleKind> moduleKindOf(std::uint8_t identifier) {
  switch (identifier) {
    case 0x02: return ModuleKind{Standard::sff8472, "module soldered to the board (SFF-8472)", 1};
    case 0x03: return ModuleKind{Standard::sff8472, "SFP/SFP+/SFP28", 1};
    case 0x0C: return ModuleKind{Standard::sff8636, "QSFP", 4};
    case 0x0D: return ModuleKind{Standard::sff8636, "QSFP+", 4};
    case 0x11: return ModuleKind{Standard::sff8636, "QSFP28", 4};
    case 0x18: return ModuleKind{Standard::cmis, "QSFP-DD", 8};
    case 0x19: return ModuleKind{Standard::cmis, "OSFP", 8};
    case 0x1B: return ModuleKind{Standard::cmis, "DSFP", 2};
    case 0x1E: return ModuleKind{Standard::cmis, "QSFP+ or later with CMIS", 4};
    default: return std::nullopt;
  }
}

}  // namespace bravik::module
