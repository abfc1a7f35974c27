#include "module_kind.h"

#include <array>

namespace bravik::module {

namespace {

struct KnownIdentifier {
  std::uint8_t identifier;
  ModuleKind kind;
};

constexpr std::array kKnownIdentifiers{
    KnownIdentifier{0x02, {Standard::sff8472, "module soldered to the board (SFF-8472)", 1}},
    KnownIdentifier{0x03, {Standard::sff8472, "SFP/SFP+/SFP28", 1}},
    KnownIdentifier{0x0C, {Standard::sff8636, "QSFP", 4}},
    KnownIdentifier{0x0D, {Standard::sff8636, "QSFP+", 4}},
    KnownIdentifier{0x11, {Standard::sff8636, "QSFP28", 4}},
    KnownIdentifier{0x18, {Standard::cmis, "QSFP-DD", 8}},
    KnownIdentifier{0x19, {Standard::cmis, "OSFP", 8}},
    KnownIdentifier{0x1B, {Standard::cmis, "DSFP", 2}},
    KnownIdentifier{0x1E, {Standard::cmis, "QSFP+ or later with CMIS", 4}},
};

}  // namespace

std::optional<ModuleKind> moduleKindOf(std::uint8_t identifier) {
  for (const auto& known : kKnownIdentifiers) {
    if (known.identifier == identifier) return known.kind;
  }
  return std::nullopt;
}

std::string_view standardName(Standard standard) {
  switch (standard) {
    case Standard::sff8472: return "sff-8472";
    case Standard::sff8636: return "sff-8636";
    case Standard::cmis: return "cmis";
  }
  return "";
}

}  // namespace bravik::module
