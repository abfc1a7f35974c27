// The image layouts the decoder reads: which page of the module lies where in the image. Told
// apart by the standard (from the identifier) and the length alone, never by guessing from the
// bytes: each standard's layouts have different lengths.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "bravik_module/decode.h"
#include "memory_page.h"
#include "module_kind.h"

namespace bravik::module {

// An upper page at `imageOffset` (its bytes 128-255).
struct PageInImage {
  std::uint8_t page;
  std::size_t imageOffset;
};

struct ImageLayout {
  std::string_view name;  // "cmis-640", in the JSON's "layout"
  Standard standard;
  std::size_t size;
  std::span<const PageInImage> upperPages;  // page 00h first, in image order
  bool diagnostics;                         // SFF-8472: device 0xA2 at 256-511
};

// The layout of an image of `size` bytes: the one of that length, or for a paged standard's image
// cut short at a page boundary, its longest layout (the caller names the pages cut off).
const ImageLayout* imageLayoutOf(Standard standard, std::size_t size);

// "256, 512, 640 or 768": the lengths of the standard's layouts, for an error text.
std::string layoutSizes(Standard standard);

// The pages of one image as its layout places them; a page the layout does not hold, the image
// does not reach, the reader names missing, or past page 00h of a flat memory is no page.
class ImageView {
 public:
  ImageView(std::span<const std::uint8_t> image, const ImageLayout& layout, std::span<const std::uint8_t> missing);

  // Bytes 0-127 (SFF-8636, CMIS) or 0xA0 bytes 0-255 (SFF-8472), addressed from 0.
  [[nodiscard]] MemoryPage lower() const;
  [[nodiscard]] std::optional<MemoryPage> upperPage(std::uint8_t page) const;
  // SFF-8472 device 0xA2, addressed from 0.
  [[nodiscard]] std::optional<MemoryPage> diagnostics() const;
  [[nodiscard]] const ImageLayout& layout() const { return layout_; }
  // Pages past 00h are ignored from now on.
  void setFlat() { flat_ = true; }

 private:
  std::span<const std::uint8_t> image_;
  const ImageLayout& layout_;
  std::span<const std::uint8_t> missing_;
  bool flat_ = false;
};

}  // namespace bravik::module
