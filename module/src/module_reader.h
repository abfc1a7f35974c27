// The module's memory read through the board into the image that the decoder takes, and its live
// diagnostics read again into such an image: the steps behind BravikModule_ReadImage and
// BravikModule_ReadDiagnostics (BravikModule.h says what each step reads and why).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace bravik::module {

struct ModuleDevices {
  std::uint8_t memory = 0xA0;       // SFF-8472 A0h, SFF-8636 and CMIS pages
  std::uint8_t diagnostics = 0xA2;  // an SFF-8472 module's diagnostics memory
  std::uint8_t supplyBank = 0;      // the bank whose VCC feeds the module
};

enum class ReadStatus : std::uint8_t { whole, partial, failed };

// Below this VCC the board gives the module no supply: what its memory says it measures is not a
// measurement.
inline constexpr double kPoweredFromVolts = 0.5;

struct ReadOutcome {
  ReadStatus status = ReadStatus::failed;
  std::vector<std::uint8_t> image;         // empty when the read failed
  std::vector<std::uint8_t> missingPages;  // pages of the layout the image lacks, in layout order
  bool powered = false;
  std::string message;  // why it failed, or what a partial image lacks; empty for a whole one
};

[[nodiscard]] ReadOutcome readImage(std::uint16_t slot, const ModuleDevices& devices);

// Reads the live values into `image` (one that readImage gave) again; `image` is written only
// when every read succeeded. The outcome's image stays empty.
[[nodiscard]] ReadOutcome readDiagnostics(std::uint16_t slot, const ModuleDevices& devices,
                                          std::span<std::uint8_t> image);

}  // namespace bravik::module
