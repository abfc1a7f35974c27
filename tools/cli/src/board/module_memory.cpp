#include "board/module_memory.h"

#include <string>

namespace bravik::cli {
namespace {

[[noreturn]] void fail(const ConnectedSlot& slot, const std::string& error) {
  throw BoardError(error + " on board " + slot.board() + " (slot " + std::to_string(slot.number()) + ")");
}

}  // namespace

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

nlohmann::json ModuleMemory::decoded() const {
  // The decoder writes valid JSON; a broken text would show as a decode error, never as values.
  return nlohmann::json::parse(module::decodeToJson(image_), nullptr, false);
}

}  // namespace bravik::cli
