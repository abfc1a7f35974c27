#include "model/pluggable_module.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdio>
#include <initializer_list>
#include <span>
#include <stdexcept>
#include <string>

namespace bravik::board {
namespace {

enum class Standard { sff8472, sff8636, cmis, unknown };

// One length an image of a standard may have, and the upper pages after 00h that it holds, in
// image order. Every length names one layout: the board never guesses from the bytes.
struct ImageSize {
  std::size_t size;
  std::span<const std::uint8_t> laterPages;
};

struct ImageLayout {
  const char* name;
  std::initializer_list<std::uint8_t> identifiers;
  std::span<const ImageSize> sizes;
};

constexpr std::size_t kShortImage = 2 * kPageSize;

// What `ethtool -m DEV raw on` writes through the kernel's ioctl: SFF-8636 and CMIS modules
// reported as SFF-8636 give pages 00h-03h (640 bytes); a CMIS module whose driver reports 512
// bytes gives pages 00h-02h. The 768-byte CMIS layout is the project's own, with pages 10h and
// 11h of bank 0.
constexpr std::array<std::uint8_t, 3> kPages01To03{0x01, 0x02, 0x03};
constexpr std::array<std::uint8_t, 4> kCmisLanePages{0x01, 0x02, 0x10, 0x11};
constexpr std::array<ImageSize, 2> kSff8472Sizes{{{kShortImage, {}}, {4 * kPageSize, {}}}};
constexpr std::array<ImageSize, 2> kSff8636Sizes{{{kShortImage, {}}, {5 * kPageSize, kPages01To03}}};
constexpr std::array<ImageSize, 4> kCmisSizes{{{kShortImage, {}},
                                               {4 * kPageSize, std::span(kPages01To03).first(2)},
                                               {5 * kPageSize, kPages01To03},
                                               {6 * kPageSize, kCmisLanePages}}};

constexpr ImageLayout kSff8472Layout{"SFF-8472", {0x02, 0x03}, kSff8472Sizes};
constexpr ImageLayout kSff8636Layout{"SFF-8636", {0x0C, 0x0D, 0x11}, kSff8636Sizes};
constexpr ImageLayout kCmisLayout{"CMIS", {0x18, 0x19, 0x1B, 0x1E}, kCmisSizes};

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

std::span<const std::uint8_t> laterPagesOf(const ImageLayout& layout, std::size_t size) {
  const auto found = std::ranges::find(layout.sizes, size, &ImageSize::size);
  return found == layout.sizes.end() ? std::span<const std::uint8_t>{} : found->laterPages;
}

// A flat memory has page 00h alone: a page select falls back to it, as on any page it lacks.
ManagementMemory pagedMemory(std::span<const std::uint8_t> image, PageSelect select, bool flat,
                             std::span<const std::uint8_t> laterPages) {
  ManagementMemory memory(select);
  copyPage(memory.lower(), image, 0);
  copyPage(memory.upper(0), image, 1);
  if (!flat) {
    for (std::size_t index = 0; index < laterPages.size(); ++index) {
      copyPage(memory.upper(laterPages[index]), image, index + 2);
    }
  }
  memory.checkSelection();
  return memory;
}

std::string sizeList(const ImageLayout& layout) {
  std::string list;
  for (std::size_t index = 0; index < layout.sizes.size(); ++index) {
    if (index > 0) list += index + 1 == layout.sizes.size() ? " or " : ", ";
    list += std::to_string(layout.sizes[index].size);
  }
  return list;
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
  if (std::ranges::find(layout.sizes, image.size(), &ImageSize::size) == layout.sizes.end()) {
    return "the module image holds " + std::to_string(image.size()) + " bytes, but " + layout.name + " images hold " +
           sizeList(layout);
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
    case Standard::sff8636:
      memories_.memory = pagedMemory(image, PageSelect::page, (image[kSff8636Status] & kSff8636FlatMemory) != 0,
                                     laterPagesOf(kSff8636Layout, image.size()));
      break;
    case Standard::cmis:
    case Standard::unknown:
      memories_.memory = pagedMemory(image, PageSelect::bankAndPage, (image[kCmisMemoryModel] & kCmisFlatMemory) != 0,
                                     laterPagesOf(kCmisLayout, image.size()));
      break;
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
