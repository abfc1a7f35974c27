#include "module/module_source.h"

#include <array>

#include "BravikModule.h"
#include "bravik_module/decode.h"

namespace bravik::exporter {
namespace {

// The module sits in the position of bank 0: its VCC is the module's supply.
constexpr std::uint8_t kMemoryDevice = 0xA0;
constexpr std::uint8_t kDiagnosticsDevice = 0xA2;
constexpr std::uint8_t kSupplyBank = 0;
constexpr std::size_t kMessageCapacity = 256;
constexpr const char* kUnpowered = "the module supply is off: the module shows no measurements";

}  // namespace

DecodedModule ModuleSource::poll() {
  std::array<char, kMessageCapacity> message{};
  std::uint8_t powered = 0;
  std::int32_t result = 0;
  if (image_.empty()) {
    // A partial image (pages missing) still gives the values it holds.
    image_.resize(BravikModule_LargestImage);
    std::uint32_t length = 0;
    result = BravikModule_ReadImage(slot_, kMemoryDevice, kDiagnosticsDevice, kSupplyBank, image_.data(),
                                    static_cast<std::uint32_t>(image_.size()), &length, nullptr, nullptr, &powered,
                                    message.data(), static_cast<std::uint32_t>(message.size()));
    image_.resize(length);
    if (result == BravikModule_ReadPartial) result = BravikModule_ReadWhole;
  } else {
    result = BravikModule_ReadDiagnostics(slot_, kMemoryDevice, kDiagnosticsDevice, kSupplyBank, image_.data(),
                                          static_cast<std::uint32_t>(image_.size()), &powered, message.data(),
                                          static_cast<std::uint32_t>(message.size()));
  }
  if (result != BravikModule_ReadWhole) {
    forget();
    return std::string(message.data());
  }
  if (powered == 0) {
    forget();
    return std::string(kUnpowered);
  }
  DecodedModule decoded = readingsFromModule(module::decodeModule(image_, {{}, true}));
  if (std::holds_alternative<std::string>(decoded)) forget();
  return decoded;
}

}  // namespace bravik::exporter
