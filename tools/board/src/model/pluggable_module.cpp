#include "model/pluggable_module.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <initializer_list>
#include <stdexcept>
#include <string>

namespace bravik::board {
namespace {

enum class Standard { sff8472, sff8636, cmis, unknown };

struct ImageLayout {
  const char* name;
  std::initializer_list<std::uint8_t> identifiers;
  std::size_t shortSize;  // lower memory and upper page 00h
  std::size_t fullSize;
};

constexpr std::size_t kShortImage = 2 * kPageSize;
constexpr ImageLayout kSff8472Layout{"SFF-8472", {0x02, 0x03}, kShortImage, 4 * kPageSize};
constexpr ImageLayout kSff8636Layout{"SFF-8636", {0x0C, 0x0D, 0x11}, kShortImage, 5 * kPageSize};
constexpr ImageLayout kCmisLayout{"CMIS", {0x18, 0x19, 0x1E}, kShortImage, 6 * kPageSize};

// The upper pages of a full image, in image order, after page 00h.
constexpr std::uint8_t kSff8636ImagePages[] = {0x01, 0x02, 0x03};
constexpr std::uint8_t kCmisImagePages[] = {0x01, 0x02, 0x10, 0x11};

// Lower-memory status bits that mark a memory without pages.
constexpr std::size_t kSff8636Status = 2;
constexpr std::uint8_t kSff8636FlatMemory = 0x04;
constexpr std::size_t kCmisMemoryModel = 2;
constexpr std::uint8_t kCmisFlatMemory = 0x80;

bool knows(const ImageLayout& layout, std::uint8_t identifier) {
  return std::ranges::find(layout.identifiers, identifier) != layout.identifiers.end();
}

Standard standardOf(std::uint8_t identifier) {
  if (knows(kSff8472Layout, identifier)) return Standard::sff8472;
  if (knows(kSff8636Layout, identifier)) return Standard::sff8636;
  if (knows(kCmisLayout, identifier)) return Standard::cmis;
  return Standard::unknown;
}

const ImageLayout& layoutOf(Standard standard) {
  switch (standard) {
    case Standard::sff8472: return kSff8472Layout;
    case Standard::sff8636: return kSff8636Layout;
    case Standard::cmis:
    default: return kCmisLayout;
  }
}

std::string hexByte(std::uint8_t value) {
  std::array<char, 5> text{};
  std::snprintf(text.data(), text.size(), "0x%02X", value);
  return text.data();
}

std::string identifierList(const ImageLayout& layout) {
  std::string list;
  for (const std::uint8_t identifier : layout.identifiers) list += (list.empty() ? "" : ", ") + hexByte(identifier);
  return std::string(layout.name) + " (" + list + ")";
}

void copyPage(ManagementMemory::Page& page, std::span<const std::uint8_t> image, std::size_t index) {
  std::ranges::copy(image.subspan(index * kPageSize, kPageSize), page.begin());
}

// An SFF-8472 memory from 256 bytes: lower memory and page 00h, no page select.
ManagementMemory flatMemory(std::span<const std::uint8_t> bytes) {
  ManagementMemory memory(PageSelect::none);
  copyPage(memory.lower(), bytes, 0);
  copyPage(memory.upper(0), bytes, 1);
  return memory;
}

ManagementMemory pagedMemory(std::span<const std::uint8_t> image, PageSelect select,
                             std::span<const std::uint8_t> laterPages) {
  ManagementMemory memory(select);
  copyPage(memory.lower(), image, 0);
  copyPage(memory.upper(0), image, 1);
  const std::size_t pagesInImage = image.size() / kPageSize;
  for (std::size_t index = 0; index + 2 < pagesInImage && index < laterPages.size(); ++index) {
    copyPage(memory.upper(laterPages[index]), image, index + 2);
  }
  memory.checkSelection();
  return memory;
}

}  // namespace

std::string moduleImageProblem(std::span<const std::uint8_t> image) {
  if (image.empty()) return "the module image is empty";
  const Standard standard = standardOf(image[0]);
  if (standard == Standard::unknown) {
    return "the module image starts with identifier " + hexByte(image[0]) + ", none of " +
           identifierList(kSff8472Layout) + ", " + identifierList(kSff8636Layout) + " or " +
           identifierList(kCmisLayout);
  }
  const ImageLayout& layout = layoutOf(standard);
  if (image.size() != layout.shortSize && image.size() != layout.fullSize) {
    return "the module image holds " + std::to_string(image.size()) + " bytes, but " + layout.name + " images hold " +
           std::to_string(layout.shortSize) + " or " + std::to_string(layout.fullSize);
  }
  return {};
}

PluggableModule::PluggableModule(ModuleKind kind) {
  switch (kind) {
    case ModuleKind::sfp:
    case ModuleKind::sfpExternallyCalibrated:
      memories_ = sff8472Memories(kind == ModuleKind::sfpExternallyCalibrated ? Sff8472Calibration::external
                                                                              : Sff8472Calibration::internal);
      showReadings_ = showSff8472Readings;
      break;
    case ModuleKind::qsfp28:
      memories_ = sff8636Memories();
      showReadings_ = showSff8636Readings;
      break;
    case ModuleKind::qsfpDd:
      memories_ = cmisMemories();
      showReadings_ = showCmisReadings;
      break;
    case ModuleKind::none: break;
  }
}

PluggableModule::PluggableModule(std::span<const std::uint8_t> image) {
  if (const std::string problem = moduleImageProblem(image); !problem.empty()) throw std::invalid_argument(problem);
  switch (standardOf(image[0])) {
    case Standard::sff8472:
      memories_.memory = flatMemory(image.first(kShortImage));
      if (image.size() > kShortImage) memories_.diagnostics = flatMemory(image.subspan(kShortImage));
      break;
    case Standard::sff8636: {
      // A flat memory has page 00h alone: a page select falls back to it, as on any page it lacks.
      const bool flat = (image[kSff8636Status] & kSff8636FlatMemory) != 0;
      memories_.memory = pagedMemory(flat ? image.first(kShortImage) : image, PageSelect::page, kSff8636ImagePages);
      break;
    }
    case Standard::cmis:
    case Standard::unknown: {
      const bool flat = (image[kCmisMemoryModel] & kCmisFlatMemory) != 0;
      memories_.memory = pagedMemory(flat ? image.first(kShortImage) : image, PageSelect::bankAndPage, kCmisImagePages);
      break;
    }
  }
}

ManagementMemory* PluggableModule::deviceAt(std::uint8_t headerByte) {
  // Bit 0 of the address byte is the wire's read/write bit.
  constexpr std::uint8_t kReadWriteBit = 0x01;
  const auto address = static_cast<std::uint8_t>(headerByte & ~kReadWriteBit);
  std::optional<ManagementMemory>* device = nullptr;
  if (address == kModuleMemoryAddress) device = &memories_.memory;
  if (address == kModuleDiagnosticsAddress) device = &memories_.diagnostics;
  return device != nullptr && device->has_value() ? &**device : nullptr;
}

void PluggableModule::update(const ModuleConditions& conditions) {
  if (showReadings_ != nullptr) showReadings_(memories_, moduleReadings(conditions, tolerance_));
}

}  // namespace bravik::board
