#include "image_layout.h"

#include <algorithm>
#include <array>

namespace bravik::module {
namespace {

constexpr std::array<PageInImage, 1> kPage00{{{0x00, 128}}};
// What the kernel's module EEPROM ioctl returns for the SFF-8636 memory map (ETH_MODULE_SFF_8636,
// 640 bytes): the upper pages one after another in page order.
constexpr std::array<PageInImage, 4> kPages00To03{{{0x00, 128}, {0x01, 256}, {0x02, 384}, {0x03, 512}}};
// A CMIS module behind a driver that reports 512 bytes (flat memory map, pages 00h-02h).
constexpr std::array<PageInImage, 3> kPages00To02{{{0x00, 128}, {0x01, 256}, {0x02, 384}}};
// The project's own CMIS layout: with the lane pages 10h and 11h of bank 0.
constexpr std::array<PageInImage, 5> kCmisLanePages{{{0x00, 128}, {0x01, 256}, {0x02, 384}, {0x10, 512}, {0x11, 640}}};

constexpr std::array kLayouts{
    ImageLayout{"sff-8472-256", Standard::sff8472, 256, {}, false},
    ImageLayout{"sff-8472-512", Standard::sff8472, 512, {}, true},
    ImageLayout{"sff-8636-256", Standard::sff8636, 256, kPage00, false},
    ImageLayout{"sff-8636-640", Standard::sff8636, 640, kPages00To03, false},
    ImageLayout{"cmis-256", Standard::cmis, 256, kPage00, false},
    ImageLayout{"cmis-512", Standard::cmis, 512, kPages00To02, false},
    ImageLayout{"cmis-640", Standard::cmis, 640, kPages00To03, false},
    ImageLayout{"cmis-768", Standard::cmis, 768, kCmisLanePages, false},
};

}  // namespace

const ImageLayout* imageLayoutOf(Standard standard, std::size_t size) {
  const ImageLayout* longest = nullptr;
  for (const ImageLayout& layout : kLayouts) {
    if (layout.standard != standard) continue;
    if (layout.size == size) return &layout;
    if (longest == nullptr || layout.size > longest->size) longest = &layout;
  }
  // A read that stopped at a page which did not take: the pages it has, in the longest layout's
  // order, which every layout of the standard shares up to the cut.
  const bool cutShort = longest != nullptr && !longest->upperPages.empty() && size > kFirstBytes &&
                        size < longest->size && size % kUpperPageSize == 0;
  return cutShort ? longest : nullptr;
}

std::string layoutSizes(Standard standard) {
  std::string text;
  std::string last;
  for (const ImageLayout& layout : kLayouts) {
    if (layout.standard != standard) continue;
    if (!last.empty()) text += text.empty() ? last : ", " + last;
    last = std::to_string(layout.size);
  }
  return text.empty() ? last : text + " or " + last;
}

ImageView::ImageView(std::span<const std::uint8_t> image, const ImageLayout& layout,
                     std::span<const std::uint8_t> missing)
    : image_(image), layout_(layout), missing_(missing) {}

MemoryPage ImageView::lower() const {
  const std::size_t size = layout_.standard == Standard::sff8472 ? kFirstBytes : kUpperPageSize;
  return {image_.first(size), 0};
}

std::optional<MemoryPage> ImageView::upperPage(std::uint8_t page) const {
  if (flat_ && page != 0x00) return std::nullopt;
  if (std::ranges::find(missing_, page) != missing_.end()) return std::nullopt;
  const auto found = std::ranges::find(layout_.upperPages, page, &PageInImage::page);
  if (found == layout_.upperPages.end()) return std::nullopt;
  return pageOf(image_, found->imageOffset, kUpperPageSize, kUpperPageSize);
}

std::optional<MemoryPage> ImageView::diagnostics() const {
  if (!layout_.diagnostics) return std::nullopt;
  return pageOf(image_, kFirstBytes, kDiagnosticsSize, 0);
}

}  // namespace bravik::module
