#include "board/module_memory.h"

#include <string>

#include <CLI/CLI.hpp>

#include "bravik_module/decode.h"
#include "command_line/validators.h"

namespace bravik::cli {
namespace {

[[noreturn]] void fail(const ConnectedSlot& slot, const std::string& error) {
  throw BoardError(error + " on board " + slot.board() + " (slot " + std::to_string(slot.number()) + ")");
}

}  // namespace

void addModuleDeviceOptions(CLI::App& command, ModuleDeviceOptions& options, const std::string& lead) {
  addNumber(command, "--device", options.memory, limits::kByte, lead + "Address byte of the module's memory")
      ->capture_default_str();
  addNumber(command, "--diagnostics-device", options.diagnostics, limits::kByte,
            lead + "Address byte of an SFP's diagnostics memory")
      ->capture_default_str();
}

ModuleMemory::ModuleMemory(const ConnectedSlot& slot, const module::ModuleDevices& devices)
    : slot_(slot), devices_(devices) {
  module::ImageRead read = module::readModuleImage(slot_.number(), devices_);
  if (!read.error.empty()) fail(slot_, read.error);
  image_ = std::move(read.image);
}

void ModuleMemory::refresh() {
  const std::string error = module::refreshDiagnostics(slot_.number(), devices_, image_);
  if (!error.empty()) fail(slot_, error);
}

module::Decoded ModuleMemory::decoded() const { return module::decodeModule(image_); }

std::string ModuleMemory::json() const { return module::moduleJson(decoded()); }

}  // namespace bravik::cli
