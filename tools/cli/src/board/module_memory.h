// The module in the board, read through the shared module reader: its whole image, its live
// diagnostics again, and the decoded module. A failure becomes a BoardError that names the board.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "board/connected_slot.h"
#include "bravik_module/module_model.h"
#include "bravik_module_reading/module_reading.h"

namespace CLI {
class App;
}

namespace bravik::cli {

// The address bytes of the module's memories as options give them (checked to be bytes).
struct ModuleDeviceOptions {
  std::uint32_t memory = module::ModuleDevices{}.memory;
  std::uint32_t diagnostics = module::ModuleDevices{}.diagnostics;

  [[nodiscard]] module::ModuleDevices devices() const {
    return {static_cast<std::uint8_t>(memory), static_cast<std::uint8_t>(diagnostics)};
  }
};

// --device and --diagnostics-device, their descriptions led by `lead` ("" or "With --module: ").
void addModuleDeviceOptions(CLI::App& command, ModuleDeviceOptions& options, const std::string& lead);

class ModuleMemory {
 public:
  // Reads the whole image; throws BoardError ("no module answers at device 0xA0 on board ...").
  ModuleMemory(const ConnectedSlot& slot, const module::ModuleDevices& devices);

  // Reads the live diagnostics into the image again (at most two I2C reads); throws BoardError.
  void refresh();

  [[nodiscard]] const std::vector<std::uint8_t>& image() const { return image_; }
  // The image as it stands, decoded, and the decoder's JSON text of it.
  [[nodiscard]] module::Decoded decoded() const;
  [[nodiscard]] std::string json() const;

 private:
  const ConnectedSlot& slot_;
  module::ModuleDevices devices_;
  std::vector<std::uint8_t> image_;
};

}  // namespace bravik::cli
