// The module in the board, read through the shared module reader: its whole image, its live
// diagnostics again, and the decoder's JSON. A failure becomes a BoardError that names the board.
#pragma once

#include <cstdint>
#include <vector>

#include <nlohmann/json.hpp>

#include "board/connected_slot.h"
#include "bravik_module_reading/module_reading.h"

namespace bravik::cli {

class ModuleMemory {
 public:
  // Reads the whole image; throws BoardError ("no module answers at device 0xA0 on board ...").
  ModuleMemory(const ConnectedSlot& slot, const module::ModuleDevices& devices);

  // Reads the live diagnostics into the image again (at most two I2C reads); throws BoardError.
  void refresh();

  [[nodiscard]] const std::vector<std::uint8_t>& image() const { return image_; }
  // The decoder's JSON of the image as it stands.
  [[nodiscard]] nlohmann::json decoded() const;

 private:
  const ConnectedSlot& slot_;
  module::ModuleDevices devices_;
  std::vector<std::uint8_t> image_;
};

}  // namespace bravik::cli
