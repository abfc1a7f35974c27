#include "board/module_memory.h"

#include <array>
#include <string>

#include <CLI/CLI.hpp>

#include "BravikModule.h"
#include "bravik_module/decode.h"
#include "command_line/validators.h"

namespace bravik::cli {
namespace {

// The module sits in the position of bank 0: its VCC is the module's supply.
constexpr std::uint8_t kSupplyBank = 0;
constexpr std::size_t kMessageCapacity = 256;

std::string onBoard(const ConnectedSlot& slot) {
  return " on board " + slot.board() + " (slot " + std::to_string(slot.number()) + ")";
}

}  // namespace

void addModuleDeviceOptions(CLI::App& command, ModuleDeviceOptions& options, const std::string& lead) {
  common::addNumber(command, "--device", options.memory, common::limits::kByte,
                    lead + "Address byte of the module's memory")
      ->capture_default_str();
  common::addNumber(command, "--diagnostics-device", options.diagnostics, common::limits::kByte,
                    lead + "Address byte of an SFP's diagnostics memory")
      ->capture_default_str();
}

ModuleMemory::ModuleMemory(const ConnectedSlot& slot, const ModuleDeviceOptions& devices)
    : slot_(slot),
      memoryDevice_(static_cast<std::uint8_t>(devices.memory)),
      diagnosticsDevice_(static_cast<std::uint8_t>(devices.diagnostics)) {
  image_.resize(BravikModule_LargestImage);
  missingPages_.resize(BravikModule_MostMissingPages);
  std::array<char, kMessageCapacity> message{};
  std::uint32_t length = 0;
  std::uint32_t missing = 0;
  std::uint8_t powered = 0;
  const std::int32_t result =
      BravikModule_ReadImage(slot_.number(), memoryDevice_, diagnosticsDevice_, kSupplyBank, image_.data(),
                             static_cast<std::uint32_t>(image_.size()), &length, missingPages_.data(), &missing,
                             &powered, message.data(), static_cast<std::uint32_t>(message.size()));
  if (result != BravikModule_ReadWhole && result != BravikModule_ReadPartial) {
    throw BoardError(std::string(message.data()) + onBoard(slot_));
  }
  image_.resize(length);
  missingPages_.resize(missing);
  message_ = message.data();
  partial_ = result == BravikModule_ReadPartial;
  powered_ = powered != 0;
}

void ModuleMemory::refresh() {
  std::array<char, kMessageCapacity> message{};
  std::uint8_t powered = 0;
  const std::int32_t result = BravikModule_ReadDiagnostics(
      slot_.number(), memoryDevice_, diagnosticsDevice_, kSupplyBank, image_.data(),
      static_cast<std::uint32_t>(image_.size()), &powered, message.data(), static_cast<std::uint32_t>(message.size()));
  if (result != BravikModule_ReadWhole) throw BoardError(std::string(message.data()) + onBoard(slot_));
  powered_ = powered != 0;
}

std::string ModuleMemory::problem() const { return partial_ ? "module " + message_ + onBoard(slot_) : std::string{}; }

module::Decoded ModuleMemory::decoded() const { return module::decodeModule(image_, {missingPages_, powered_}); }

std::string ModuleMemory::json() const { return module::moduleJson(module::decodeModule(image_)); }

}  // namespace bravik::cli
