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

}  // namespace

DecodedModule ModuleSource::poll() {
  std::array<char, kMessageCapacity> message{};
  std::uint8_t powered = 0;
  std::int32_t result = 0;
  bool partial = false;
  if (image_.empty()) {
    image_.resize(BravikModule_LargestImage);
    std::uint32_t length = 0;
    result = BravikModule_ReadImage(slot_, kMemoryDevice, kDiagnosticsDevice, kSupplyBank, image_.data(),
                                    static_cast<std::uint32_t>(image_.size()), &length, nullptr, nullptr, &powered,
                                    message.data(), static_cast<std::uint32_t>(message.size()));
    image_.resize(length);
    // A partial image still gives the values it holds; the next poll reads it whole again, since
    // another host's page select between two transfers also leaves pages out.
    partial = result == BravikModule_ReadPartial;
    if (partial) result = BravikModule_ReadWhole;
  } else {
    result = BravikModule_ReadDiagnostics(slot_, kMemoryDevice, kDiagnosticsDevice, kSupplyBank, image_.data(),
                                          static_cast<std::uint32_t>(image_.size()), &powered, message.data(),
                                          static_cast<std::uint32_t>(message.size()));
  }
  if (result != BravikModule_ReadWhole) {
    forget();
    return std::string(message.data());
  }
  // Unpowered, the module answers but measures nothing: the decoder gives its identity and lanes
  // without values and no flags, rather than a module that raises every low alarm.
  DecodedModule decoded = readingsFromModule(module::decodeModule(image_, {{}, powered != 0}));
  if (partial || std::holds_alternative<std::string>(decoded)) forget();
  return decoded;
}

}  // namespace bravik::exporter
