// The module in the board, read through the module library's reader (BravikModule_ReadImage):
// its whole image, its live diagnostics again, what the read could not confirm, and the
// module decoded with the read's outcome. A failure becomes a BoardError that names the
// board.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "board/connected_slot.h"
#include "bravik_module/module_model.h"

namespace CLI {
class App;
}

namespace bravik::cli {

// The address bytes of the module's memories as options give them (checked to be bytes).
struct ModuleDeviceOptions {
  std::uint32_t memory = 0xA0;
  std::uint32_t diagnostics = 0xA2;
};

// --device and --diagnostics-device, their descriptions led by `lead` ("" or "With --module: ").
void addModuleDeviceOptions(CLI::App& command, ModuleDeviceOptions& options, const std::string& lead);

class ModuleMemory {
 public:
  // Reads the whole image; throws BoardError ("no module answers at device 0xA0 on board ...").
  // A partial image is kept: partial() and problem() say what it lacks.
  ModuleMemory(const ConnectedSlot& slot, const ModuleDeviceOptions& devices);

  // Reads the live diagnostics into the image again (at most five exchanges); throws BoardError.
  void refresh();

  [[nodiscard]] const std::vector<std::uint8_t>& image() const { return image_; }
  // The image lacks pages of its layout (missingPages()) or could not be confirmed.
  [[nodiscard]] bool partial() const { return partial_; }
  [[nodiscard]] const std::vector<std::uint8_t>& missingPages() const { return missingPages_; }
  // The reader's line on what a partial image lacks, with the board named; empty for a whole one.
  [[nodiscard]] std::string problem() const;
  // The board gives the module a supply (its VCC reads 0.5 V or more).
  [[nodiscard]] bool powered() const { return powered_; }

  // The image as it stands decoded with what the read found: "missing_pages" (page numbers)
  // and "powered"; an unpowered module shows no measurement (its diagnostics values and flags
  // null, lanes kept): what `bravik module` shows.
  [[nodiscard]] module::Decoded decoded() const;
  // The decoder's JSON text of the image alone, as BravikModule_Decode gives it (flags as the
  // memory holds them, whatever the supply).
  [[nodiscard]] std::string json() const;

 private:
  const ConnectedSlot& slot_;
  std::uint8_t memoryDevice_;
  std::uint8_t diagnosticsDevice_;
  std::vector<std::uint8_t> image_;
  std::vector<std::uint8_t> missingPages_;
  std::string message_;
  bool partial_ = false;
  bool powered_ = false;
};

}  // namespace bravik::cli
