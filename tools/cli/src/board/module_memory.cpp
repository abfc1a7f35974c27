#include "board/module_memory.h"

#include <string>

#include <CLI/CLI.hpp>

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

std::string ModuleMemory::json() const { return module::decodeToJson(image_); }

nlohmann::json ModuleMemory::decoded() const {
  // The decoder writes valid JSON; a broken text would show as a decode error, never as values.
  return nlohmann::json::parse(json(), nullptr, false);
}

}  // namespace bravik::cli
